#pragma once

#include <QStringList>

#include "platform/report/Expression.h"
#include "platform/report/ReportData.h"

namespace report {

// The names an expression sees: the registered datasets at their current rows, the registered
// variables and the engine's own (page, page total, row number, date, time). The layout sets
// the engine's values as it goes; checks before any data exists ask only whether names exist.
class DataScope final : public Scope {
  public:
    explicit DataScope(const ReportData& data) : m_data(data) {}

    // Page#, TotalPages#, GroupPage#, GroupTotalPages#, Line#, Date, Time.
    static const QStringList& engineVariables();

    bool hasDataset(const QString& dataset) const override;
    bool hasField(const QString& dataset, const QString& field) const override;
    bool hasVariable(const QString& name) const override;
    QVariant field(const QString& dataset, const QString& field) const override;
    QString fieldText(const QString& dataset, const QString& field) const override;
    QVariant variable(const QString& name) const override;
    void forEachAggregateRow(const std::function<void()>& visit) const override;

    int page = 0;
    int totalPages = 0;
    // The page within the outermost group that runs on it, and how many pages that group takes:
    // a butt that needs two envelopes says "busta 2 di 2" on its second one.
    int groupPage = 0;
    int groupTotalPages = 0;
    int line = 0;
    Dataset* rows = nullptr;  // what SUM and COUNT gather: rows from..to of it
    int from = 0;
    int to = -1;

  private:
    const ReportData& m_data;
};

}  // namespace report
