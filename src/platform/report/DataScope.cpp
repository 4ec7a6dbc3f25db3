/*
 * Answers an expression's questions about names and values from the report data and from the
 * engine's own counters. Fields are read at their dataset's current row, so whoever moves that row
 * decides what an expression sees. Aggregates use this: forEachAggregateRow moves the current row
 * through a range and lets the visitor evaluate at each stop. The counters and the range are
 * public members that must be set before an expression using them is evaluated.
 */
#include "platform/report/DataScope.h"

#include <QDate>
#include <QTime>

namespace report {

namespace {

const QString PageVariable = QStringLiteral("Page#");
const QString TotalPagesVariable = QStringLiteral("TotalPages#");
const QString GroupPageVariable = QStringLiteral("GroupPage#");
const QString GroupTotalPagesVariable = QStringLiteral("GroupTotalPages#");
const QString LineVariable = QStringLiteral("Line#");
const QString DateVariable = QStringLiteral("Date");
const QString TimeVariable = QStringLiteral("Time");

}  // namespace

const QStringList& DataScope::engineVariables() {
    static const QStringList names{
        PageVariable, TotalPagesVariable, GroupPageVariable, GroupTotalPagesVariable,
        LineVariable, DateVariable,       TimeVariable};
    return names;
}

bool DataScope::hasDataset(const QString& dataset) const { return m_data.dataset(dataset); }

bool DataScope::hasField(const QString& dataset, const QString& field) const {
    const Dataset* d = m_data.dataset(dataset);
    return d && d->fieldIndex(field) >= 0;
}

bool DataScope::hasVariable(const QString& name) const {
    return m_data.hasVariable(name) || engineVariables().contains(name);
}

QVariant DataScope::field(const QString& dataset, const QString& field) const {
    const Dataset* d = m_data.dataset(dataset);
    // An unknown dataset gives an invalid QVariant, not an error; hasDataset and hasField tell the
    // cases apart.
    return d ? d->value(field) : QVariant();
}

QString DataScope::fieldText(const QString& dataset, const QString& field) const {
    const Dataset* d = m_data.dataset(dataset);
    return d ? d->displayText(d->fieldIndex(field)) : QString();
}

QVariant DataScope::variable(const QString& name) const {
    // The engine's names are compared first, so a registered variable called "Date" or "Page#" is
    // hidden by them.
    if (name == PageVariable) return qlonglong(page);
    if (name == TotalPagesVariable) return qlonglong(totalPages);
    if (name == GroupPageVariable) return qlonglong(groupPage);
    if (name == GroupTotalPagesVariable) return qlonglong(groupTotalPages);
    if (name == LineVariable) return qlonglong(line);
    // Date and time are read from the clock at each evaluation, so two uses in one report can
    // differ.
    if (name == DateVariable) return QDate::currentDate();
    if (name == TimeVariable) return QTime::currentTime().toString(QStringLiteral("hh:mm"));
    return m_data.variable(name);
}

void DataScope::forEachAggregateRow(const std::function<void()>& visit) const {
    if (!rows) return;
    const int keep = rows->current();
    // Both ends are included: 3 to 5 visits three rows, and the initial 0 to -1 visits none.
    for (int r = from; r <= to; ++r) {
        rows->setCurrent(r);
        visit();
    }
    // The layout's place in the dataset is put back, or fields evaluated after a SUM would read
    // the last row of the range.
    rows->setCurrent(keep);
}

}  // namespace report
