#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/dataset/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"
#include "scoring/ButtPhones.h"

namespace scoring {

// The scores of one butt, typed in the score window and saved together: the confirmed entrants
// of the butt with the score columns the competition uses, the check that nothing is missing
// before saving, and the swap of the whole butt with another one. It works in the window's own
// transaction, which it commits on a complete save and rolls back when the user gives up.
class ScoreEntry {
  public:
    // The grid's columns, in their order; hidden columns keep their place.
    enum Column { Tessera, Arciere, ClCat, Punti, Spot, Super, Frecce, Spc1, Spc2, ColumnCount };
    static constexpr int FirstEditable = Punti;

    // A score of any column is a whole number from 0 to MaxScore: far above any field-archery
    // card, far below what the database column holds, so a slip of the keyboard is refused
    // rather than stored (or refused by the engine in English).
    static constexpr qint64 MaxScore = 99999;
    static bool IsValidScore(qint64 value) { return value >= 0 && value <= MaxScore; }
    // "un numero intero da 0 a 99999", for messages
    static QString ScoreRangeText();

    ScoreEntry(db::Transaction& trPiazzola, ui::Prompter& prompter);
    ScoreEntry(const ScoreEntry&) = delete;
    ScoreEntry& operator=(const ScoreEntry&) = delete;

    // Reads the competition's switches, then LoadButt.
    void open(qint64 competition, qint64 butt);
    // Shows butt: its confirmed entrants, the list of butts to swap with.
    void LoadButt(qint64 competition, qint64 butt);

    qint64 competition() const { return m_competition; }
    qint64 butt() const { return m_butt; }
    QString Title() const { return QStringLiteral("Piazzola %1").arg(m_butt); }
    bool usesArrows() const { return m_arrows; }
    bool usesSpecial(int which) const { return which == 1 ? m_special1 : m_special2; }
    QString specialName(int which) const { return which == 1 ? m_name1 : m_name2; }
    bool isVisible(int column) const;
    int lastVisibleColumn() const;

    // "-1", "1" … up to the competition's butts, and the item of the butt shown.
    const QStringList& buttItems() const { return m_items; }
    int buttItem() const { return m_butt <= 0 ? 0 : static_cast<int>(m_butt); }

    // Every row of the butt has the scores in use (the arrows count is set to 0 where it is not
    // used); otherwise the message, with the first incomplete row current. Nothing is committed.
    // shootingOnly: the rows of archers absent or waiting are left out, as a phone gives no
    // scores for them (the desk types what its paper card says).
    bool CheckScores(bool shootingOnly = false);
    // The current row's archer shoots: neither absent nor waiting.
    bool isShooting() const;
    // The scores of one line of a file written into the current row, in the transaction:
    // points, spots, super-spots, arrows and the two special scores, in that order. A row that
    // holds these very values already is left as it is, without a write; false then. A row
    // changed elsewhere since it was read is refused (ds::ConflictError).
    bool TypeScores(const QVariantList& values);
    // OK: CheckScores, then the commit.
    bool Save();
    // The butt's phone state ("dal telefono, da verificare", "confermata"), read on the window's
    // transaction.
    scoring::PhoneState phoneState() const;
    // "Conferma piazzola" (F8): the desk has checked the scores against the paper card. As OK,
    // and the butt then refuses phones until it is opened again.
    bool ConfirmButt();
    // "Riapri ai telefoni": phones may send the butt again; saved as OK saves.
    bool ReopenButt();
    // Whether every score the window shows is the one saved now (in its own transaction).
    bool ShownScoresAreSaved();
    // Annulla, or the window closed otherwise: what was typed since the last commit goes.
    void Cancel();

    // "Scambia con": the whole butt shown changes place with the butt typed or chosen.
    // True when it was done; the window then shows the target butt.
    bool SwapWith(const QString& target);

    ds::Dataset tbPiazzola;

  private:
    bool rowComplete() const;

    std::unique_ptr<db::Query> m_typeScores;

    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    qint64 m_competition = 0;
    qint64 m_butt = 0;
    bool m_arrows = false;
    bool m_special1 = false;
    bool m_special2 = false;
    QString m_name1;
    QString m_name2;
    QStringList m_items;
};

}  // namespace scoring
