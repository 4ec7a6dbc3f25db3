#pragma once

#include <QLabel>
#include <QWidget>

#include "competition/CompetitionRules.h"
#include "platform/ui/DatasetGrid.h"

// The page "Quote" of the competition window: the fee of each class for this competition, typed
// in the grid's "Quota" column and saved as soon as it is typed. The rows are the competition
// window's tbQuoteGara; a row for every class is made when the page is shown.
class FeesPage : public QWidget {
    Q_OBJECT

  public:
    explicit FeesPage(competition::CompetitionRules& rules, QWidget* parent = nullptr);

    // TabQuoteShow: a row for every class, and the fees as saved now.
    void showPage();
    // Leaving the page: the fee being typed is saved; a refusal leaves it in the grid as typed.
    void leavePage();

    QLabel* title;
    ui::DatasetGrid* grid;

  private:
    competition::CompetitionRules& m_rules;
    bool m_saveQueued = false;
};
