#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// What a report is filled from: datasets and variables, registered under the names the
// templates use ("Classifica", "Gara", "Versione", …).
namespace report {

// A report that cannot be prepared (a template naming what is not there, a failing
// statement behind a dataset); the Italian text says which template and object.
class ReportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Dataset {
  public:
    using Row = std::vector<QVariant>;
    // Fills a detail dataset for its master's current row.
    using Fetch = std::function<void(Dataset& detail, const Dataset& master)>;
    using DisplayText = std::function<QString(const QVariant&)>;

    Dataset(QString name, QStringList fields);

    const QString& name() const { return m_name; }
    const QStringList& fields() const { return m_fields; }
    int fieldIndex(const QString& field) const { return m_index.value(field, -1); }

    void clear() { m_rows.clear(); m_current = 0; }
    void addRow(Row row);
    int rowCount() const { return int(m_rows.size()); }
    const Row& row(int index) const { return m_rows[size_t(index)]; }

    int current() const { return m_current; }
    void setCurrent(int row) { m_current = row; }
    // The value at the current row; null past the end or for an unknown field.
    QVariant value(int field) const;
    QVariant value(const QString& field) const { return value(fieldIndex(field)); }

    // How a field prints when it is all a [ ] holds; by default the value's own text.
    void setDisplayText(const QString& field, DisplayText text);
    QString displayText(int field) const;

    void setMaster(const QString& master, Fetch fetch);
    const QString& master() const { return m_master; }
    void fetchFor(const Dataset& master) { m_fetch(*this, master); }

  private:
    QString m_name;
    QStringList m_fields;
    QHash<QString, int> m_index;
    std::vector<Row> m_rows;
    int m_current = 0;
    QHash<int, DisplayText> m_display;
    QString m_master;
    Fetch m_fetch;
};

class ReportData {
  public:
    // Registers a dataset under its name, replacing one of that name.
    Dataset& addDataset(const QString& name, const QStringList& fields);
    Dataset* dataset(const QString& name);
    const Dataset* dataset(const QString& name) const;
    void setVariable(const QString& name, const QVariant& value) { m_variables[name] = value; }
    bool hasVariable(const QString& name) const { return m_variables.contains(name); }
    QVariant variable(const QString& name) const { return m_variables.value(name); }
    QStringList datasetNames() const;
    QStringList variableNames() const;

    // Puts every master on its first row and fills its details for it, masters first.
    void open();

  private:
    std::vector<std::unique_ptr<Dataset>> m_datasets;
    QHash<QString, QVariant> m_variables;
};

}  // namespace report
