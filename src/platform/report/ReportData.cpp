/*
 * Holds the rows and variables a report is filled from and puts the datasets at their starting
 * rows. Values are read through each dataset's current row, and a detail's rows come from its
 * fetch function, called with its master. Datasets without a master need their rows before open(),
 * which only rewinds them.
 */
#include "platform/report/ReportData.h"

#include "platform/report/Expression.h"

namespace report {

Dataset::Dataset(QString name, QStringList fields) : m_name(std::move(name)), m_fields(std::move(fields)) {
    for (int i = 0; i < m_fields.size(); ++i) m_index.insert(m_fields[i], i);
}

// Pads a short row with nulls and cuts a long one, so that value() can index any known field: with
// 3 fields, a row of 2 values gets a null third.
void Dataset::addRow(Row row) {
    row.resize(size_t(m_fields.size()));
    m_rows.push_back(std::move(row));
}

QVariant Dataset::value(int field) const {
    if (field < 0 || m_current < 0 || m_current >= rowCount()) return {};
    return m_rows[size_t(m_current)][size_t(field)];
}

void Dataset::setDisplayText(const QString& field, DisplayText text) {
    m_display.insert(fieldIndex(field), std::move(text));
}

QString Dataset::displayText(int field) const {
    const QVariant v = value(field);
    const auto custom = m_display.constFind(field);
    return custom != m_display.cend() ? (*custom)(v) : formatValue(v);
}

void Dataset::setMaster(const QString& master, Fetch fetch) {
    m_master = master;
    m_fetch = std::move(fetch);
}

// A replacement keeps the old one's place in the order but destroys it, so references to it end
// here. References to other datasets survive, since the vector holds pointers.
Dataset& ReportData::addDataset(const QString& name, const QStringList& fields) {
    auto made = std::make_unique<Dataset>(name, fields);
    for (auto& d : m_datasets)
        if (d->name() == name) return *(d = std::move(made));
    return *m_datasets.emplace_back(std::move(made));
}

Dataset* ReportData::dataset(const QString& name) {
    for (auto& d : m_datasets)
        if (d->name() == name) return d.get();
    return nullptr;
}

const Dataset* ReportData::dataset(const QString& name) const {
    return const_cast<ReportData*>(this)->dataset(name);
}

QStringList ReportData::datasetNames() const {
    QStringList names;
    for (const auto& d : m_datasets) names << d->name();
    return names;
}

QStringList ReportData::variableNames() const {
    QStringList names = m_variables.keys();
    names.sort();
    return names;
}

void ReportData::open() {
    // A detail's master may itself be a detail: fill in dependency order.
    std::vector<const Dataset*> done;
    const auto isDone = [&](const QString& name) {
        for (const Dataset* d : done)
            if (d->name() == name) return true;
        return false;
    };
    // Repeats passes until one adds nothing. With a detail registered before its master, the first
    // pass skips the detail and finishes the master, the second fetches the detail, the third ends
    // the loop.
    for (bool progress = true; progress;) {
        progress = false;
        for (auto& d : m_datasets) {
            if (isDone(d->name())) continue;
            if (!d->master().isEmpty()) {
                const Dataset* master = dataset(d->master());
                if (!master)
                    throw ReportError(QStringLiteral("Il dataset %1 dipende da %2, che non esiste.")
                                          .arg(d->name(), d->master())
                                          .toStdString());
                if (!isDone(master->name())) continue;
                d->fetchFor(*master);
            }
            // Must precede marking it done: its own details are fetched for this row.
            d->setCurrent(0);
            done.push_back(d.get());
            progress = true;
        }
    }
    if (done.size() != m_datasets.size())
        throw ReportError("I dataset del rapporto dipendono l'uno dall'altro in cerchio.");
}

}  // namespace report
