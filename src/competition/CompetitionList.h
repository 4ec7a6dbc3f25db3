#pragma once

#include <QColor>
#include <QString>
#include <functional>

#include "platform/dataset/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

namespace db {
class Connection;
}

namespace competition {

// The rules of the competition list: which competitions it shows, how the "Chiusa" column
// reads, and the deletion that asks twice. The list owns its transaction trZgare.
class CompetitionList {
  public:
    CompetitionList(db::Connection& connection, ui::Prompter& prompter);
    CompetitionList(const CompetitionList&) = delete;
    CompetitionList& operator=(const CompetitionList&) = delete;

    // SetOpenOnlyFilter: only the competitions not concluded, or all of them; newest first.
    void SetOpenOnlyFilter(bool openOnly);

    // qGareGA_TERMINATAGetText: "Sì" for any concluded flag, "No" for 0.
    static QString ClosedText(const QVariant& concluded);
    // RxDBGrid1GetCellParams: green for a concluded competition, red otherwise.
    static QColor ClosedColour(const QVariant& concluded);

    // BitBtn2Click: asks, then asks again; only a "No" to the second question deletes. True
    // when the competition was deleted.
    // When a backup is set, it is taken after the questions and before the deletion (a failed
    // one stops it), and the deletion ends with a message naming the file.
    bool DeleteCurrent();

    // The backup taken before the deletion: answers the line naming its file (see
    // TData::TakeSafetyBackup); none by default.
    void setSafetyBackup(std::function<QString()> backup) { m_safetyBackup = std::move(backup); }

    // The competition of the current row, for a list closed with OK; 0 when there is none.
    qint64 SelectedGara(bool accepted) const;

    db::Transaction trZgare;
    ds::Dataset qGare;

  private:
    ui::Prompter& m_prompter;
    std::function<QString()> m_safetyBackup;
};

}  // namespace competition
