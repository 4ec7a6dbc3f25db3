#pragma once

#include <QString>
#include <QStringList>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

class TData;

namespace scoring {

// The butts' roles set by hand and the checks on them: the captain and the markers of a butt,
// the removal of every assignment, the pairing check and the role check before the butt
// printouts. Each change is committed at once in the competition window's transaction.
class ButtRoles {
  public:
    // Questions asked by name, for whoever answers without reading them.
    static constexpr ui::Question RolesMissing{"roles-missing"};  // butts without roles: go on?

    ButtRoles(TData& data, db::Transaction& trGara, ui::Prompter& prompter);

    // "Imposta/togli caposquadra" on entrant card (role: his IS_CAPOSQ) of butt: a captain
    // loses the role, anybody else becomes the butt's only captain. True when it changed.
    bool ToggleCaptain(qint64 competition, qint64 butt, qint64 card, int role);
    // "Imposta/Togli marcatore": a marker loses the mark, anybody else but a captain gets it
    // (cubs and scouts after a question). klass: his IS_CLASSE. True when it changed.
    bool ToggleMarker(qint64 competition, qint64 butt, qint64 card, int role, const QString& klass);
    // "Rimuovi piazzole", after its question. True when it was done.
    bool RemoveAll(qint64 competition);

    // "Verifica accoppiamenti": the lines of followers away from their head (empty: all
    // respected), on committed data.
    QStringList PairingProblems(qint64 competition);
    // The check with its message or its reminder.
    void VerifyPairings(qint64 competition);
    // The head's butt; -10 when he is not entered (or has no butt), -20 when he is absent.
    qint64 GetHeadButt(qint64 competition, qint64 head);

    // Before the butt printouts: butts without captain or without exactly two markers are
    // listed, and the user decides. True when printing may go on.
    bool CheckButtRoles(qint64 competition);

    static const QString Separator;

  private:
    TData& m_data;
    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    db::Query qHeadButt;  // the pairing check asks it once per follower: prepared once
};

}  // namespace scoring
