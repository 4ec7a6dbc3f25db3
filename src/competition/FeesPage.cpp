#include "FeesPage.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "competition/Fees.h"
#include "platform/ui/ErrorReporting.h"

namespace {

// The grid's model, reading an amount as the desk writes it ("1.250,00", "€ 12,50") before the
// fee's field takes it; a text that is no amount goes on as typed, for the field to refuse.
class FeesModel : public ui::DatasetModel {
  public:
    using ui::DatasetModel::DatasetModel;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role == Qt::EditRole && index.column() == 1)
            if (const auto cents = fees::parseMoney(value.toString()))
                return ui::DatasetModel::setData(index, fees::toNumeric(*cents), role);
        return ui::DatasetModel::setData(index, value, role);
    }
};

}  // namespace

FeesPage::FeesPage(competition::CompetitionRules& rules, QWidget* parent)
    : QWidget(parent), m_rules(rules) {
    title = new QLabel(QStringLiteral("Quote di iscrizione alla gara"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    grid = new ui::DatasetGrid(this);
    auto* model = new FeesModel(
        &m_rules.tbQuoteGara,
        {ui::GridColumn{
             .title = QStringLiteral("Classe"), .field = QStringLiteral("QG_CLASSE"), .width = 80},
         ui::GridColumn{
             .title = QStringLiteral("Quota"),
             .field = QStringLiteral("QG_QUOTA"),
             // an empty fee is no fee: shown as the amount it stands for
             .text = [](const QVariant& fee, int) { return fees::money(fees::fromNumeric(fee)); },
             .alignment = Qt::AlignRight | Qt::AlignVCenter,
             .width = 100,
             .editable = true}},
        grid);
    grid->setModel(model);
    // typed straight into the cell, as in a spreadsheet; Enter ends the typing
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMaximumWidth(220);

    // A fee is saved once typed, after the grid has finished with the cell; a refusal (the row
    // changed or held by another PC) is reported and the row shows what is saved.
    connect(&m_rules.tbQuoteGara, &ds::Dataset::dataChanged, this, [this] {
        if (m_saveQueued || !m_rules.tbQuoteGara.isEditing()) return;
        m_saveQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_saveQueued = false;
                ui::runGuarded([this] {
                    m_rules.SaveFees();
                    return true;
                });
            },
            Qt::QueuedConnection);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(grid, 1, Qt::AlignLeft);
}

void FeesPage::showPage() {
    m_rules.CreateFeeRows();
    if (!m_rules.tbQuoteGara.isEmpty()) m_rules.tbQuoteGara.first();
}

void FeesPage::leavePage() {
    m_rules.SaveFees();
}
