/*
 * Spreads the present entrants of one competition over its numbered butts and gives the butts a
 * captain and up to two markers. The run method asks whether to redo everything or fill the gaps,
 * takes a backup if scores would be parted from their butts, shuffles the entrants, then places
 * captains, linked groups and singles before choosing markers. The phases hand each other no list
 * of placements: they read and write ISCRITTI through one transaction, so a later phase sees what
 * an earlier one did. That work is committed or rolled back as a whole, while the shuffle keys are
 * committed beforehand and stay.
 */
#include "ButtAssignment.h"

#include <QSet>
#include <optional>

#include "core/Codes.h"
#include "core/Data.h"
#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"

namespace scoring {

namespace {

const QString kCaption = QStringLiteral("assegnazione piazzole");
const QString kEndCaption = QStringLiteral("Assegnazione Piazzole");

// An invalid value, which is how a NULL column arrives, counts as 0. A competition with no number
// of butts therefore has none, and an entrant whose IS_ASSENTE was never written is taken as
// present.
qint64 number(const QVariant& v) {
    return v.isValid() ? v.toLongLong() : 0;
}

}  // namespace

// The phases append it after the last line of each problem they report. The closing list of
// unplaced cards goes without it.
const QString ButtAssignment::Separator =
    QStringLiteral("-------------------------------------------------");

// Role codes and SQL conditions are fixed into the texts here; competition, butt, card, head and
// company are bound before each execution. The ORDER BY clauses are part of the algorithm:
// captains and singles come with the highest category order first, groups with the lowest first,
// and groups and singles of one category follow the shuffle key IS_ORD. Changing a clause changes
// who gets which butt.
ButtAssignment::ButtAssignment(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                               competition::RandomSource& random)
    : m_data(data),
      m_tr(trGara),
      m_prompter(prompter),
      m_random(random),
      // the present entrants with a butt, set against the present ones: a waiting follower
      // placed with his group would otherwise hide a present archer left without a butt
      qAssigned(trGara,
                QStringLiteral("SELECT COUNT(IS_TESSERA) AS NUM FROM ISCRITTI WHERE NOT (%1) AND "
                               "%2 AND IS_IDGARA=:GA_ID")
                    .arg(entry::sql::noButt(), entry::sql::admitted())),
      qPresent(trGara, QStringLiteral("SELECT COUNT(IS_TESSERA) AS NUM FROM ISCRITTI WHERE %1 AND "
                                      "IS_IDGARA=:GA_ID")
                           .arg(entry::sql::admitted())),
      qReset(trGara, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=%1, IS_CAPOSQ=%2 WHERE "
                                    "IS_IDGARA=:GA_ID")
                         .arg(entry::NoButt)
                         .arg(entry::Archer)),
      qLimits(trGara, QStringLiteral("SELECT GA_NUMPIAZZ, GA_NUMMAX, GA_NUMMIN FROM GARE WHERE "
                                     "GA_ID=:GA_ID")),
      qCaptains(trGara,
                QStringLiteral("select IS_TESSERA,IS_AGGREGATO from ISCRITTI inner join ARCIERI "
                               "ON IS_TESSERA= AR_TESSERA LEFT JOIN CATEGORIE ON IS_CATEG=CA_COD "
                               "WHERE AR_CS=1 AND %1 AND %2 AND IS_IDGARA=:GA_ID ORDER BY "
                               "CA_ORDINE DESC,IS_TESSERA")
                    .arg(entry::sql::admitted(), entry::sql::noButt())),
      qSetCaptain(trGara, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=:K, IS_CAPOSQ=%1 WHERE "
                                         "IS_TESSERA=:T AND IS_IDGARA=:GA_ID")
                              .arg(entry::Captain)),
      qSetButt(trGara, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=:K WHERE IS_TESSERA=:T AND "
                                      "IS_IDGARA=:GA_ID")),
      // the followers of a head that are neither placed nor absent join his butt, with no role
      qAssignLinked(trGara, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=:K, IS_CAPOSQ=%1 WHERE "
                                           "IS_AGGREGATO=:H AND %2 AND %3 "
                                           "AND IS_IDGARA=:GA_ID")
                                .arg(QString::number(entry::Archer), entry::sql::noButt(),
                                     entry::sql::notAbsent())),
      // one row per present head with a follower still unplaced: lowest category order first,
      // then the head's shuffle key
      qGroups(trGara,
              QStringLiteral("SELECT DISTINCT IA.IS_AGGREGATO, C.CA_ORDINE, IB.IS_ORD FROM "
                             "ISCRITTI IA JOIN ISCRITTI IB ON IB.IS_TESSERA=IA.IS_AGGREGATO AND "
                             "IB.IS_IDGARA=IA.IS_IDGARA LEFT JOIN CATEGORIE C ON "
                             "IB.IS_CATEG=C.CA_COD WHERE IA.IS_IDGARA=:GA_ID AND %1 AND NOT "
                             "(IA.IS_AGGREGATO IS NULL) AND %2 ORDER BY C.CA_ORDINE, IB.IS_ORD")
                  .arg(entry::sql::noButt(QStringLiteral("IA")),
                       entry::sql::admitted(QStringLiteral("IB")))),
      qIsPresent(trGara, QStringLiteral("SELECT IS_ASSENTE, IS_PIAZZOLA FROM ISCRITTI WHERE "
                                        "IS_IDGARA=:GA_ID AND IS_TESSERA=:T")),
      qCountOnButt(trGara, QStringLiteral("SELECT COUNT(IS_TESSERA) AS NUM FROM ISCRITTI WHERE "
                                          "%1 AND IS_IDGARA=:GA_ID AND IS_PIAZZOLA=:K")
                               .arg(entry::sql::admitted())),
      // both counts of an attempt in one reading: all present entrants of the butt, and those
      // of the company
      qCountCompanyOnButt(
          trGara, QStringLiteral("SELECT COUNT(I.IS_TESSERA), COUNT(A.AR_TESSERA) FROM ISCRITTI I "
                                 "LEFT JOIN ARCIERI A ON I.IS_TESSERA=A.AR_TESSERA AND "
                                 "A.AR_COMPAGNIA=:C WHERE %1 AND I.IS_IDGARA=:GA_ID AND "
                                 "I.IS_PIAZZOLA=:K")
                      .arg(entry::sql::admitted(QStringLiteral("I")))),
      // with each single's company and followers not absent, read with him: neither changes
      // during a run
      qSingles(trGara,
               QStringLiteral("select I.IS_TESSERA, A.AR_COMPAGNIA, (SELECT COUNT(*) FROM "
                              "ISCRITTI F WHERE F.IS_IDGARA=I.IS_IDGARA AND "
                              "F.IS_AGGREGATO=I.IS_TESSERA AND %3) from ISCRITTI I "
                              "LEFT JOIN ARCIERI A ON A.AR_TESSERA=I.IS_TESSERA LEFT JOIN "
                              "CATEGORIE C ON I.IS_CATEG=C.CA_COD WHERE %1 AND "
                              "I.IS_IDGARA=:GA_ID AND %2 AND I.IS_AGGREGATO IS NULL ORDER BY "
                              "C.CA_ORDINE DESC,I.IS_ORD")
                   .arg(entry::sql::admitted(QStringLiteral("I")),
                        entry::sql::noButt(QStringLiteral("I")),
                        entry::sql::notAbsent(QStringLiteral("F")))),
      qMarkerCandidates(
          trGara, QStringLiteral("select IS_TESSERA, AR_COMPAGNIA from ISCRITTI LEFT JOIN ARCIERI "
                                 "ON IS_TESSERA=AR_TESSERA WHERE %1 AND IS_IDGARA=:GA_ID AND "
                                 "IS_PIAZZOLA=:K AND IS_CLASSE NOT IN %2 AND %3 ORDER BY "
                                 "IS_TESSERA")
                      .arg(entry::sql::admitted(), entry::youngClassesSql(),
                           entry::sql::role(entry::Archer))),
      qSetMarker(trGara, QStringLiteral("UPDATE ISCRITTI SET IS_CAPOSQ=%1 WHERE IS_TESSERA=:T AND "
                                        "IS_IDGARA=:GA_ID")
                             .arg(entry::Marker)),
      qUnplaced(trGara, QStringLiteral("SELECT IS_TESSERA FROM ISCRITTI WHERE IS_IDGARA=:GA_ID AND "
                                       "%1 AND (%2 OR IS_PIAZZOLA IS NULL) ORDER BY IS_TESSERA")
                            .arg(entry::sql::admitted(), entry::sql::noButt())),
      // an entry whose butt was never written has none: the phases see it as unassigned
      qNoButtWritten(trGara, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=%1 WHERE "
                                            "IS_IDGARA=:GA_ID AND IS_PIAZZOLA IS NULL")
                                 .arg(entry::NoButt)),
      qCaptainedButts(trGara, QStringLiteral("SELECT DISTINCT IS_PIAZZOLA FROM ISCRITTI WHERE "
                                             "IS_IDGARA=:GA_ID AND %1 AND %2 AND IS_PIAZZOLA>0")
                                  .arg(entry::sql::role(entry::Captain), entry::sql::admitted())),
      qMarkersOnButt(trGara, QStringLiteral("SELECT IS_TESSERA, AR_COMPAGNIA FROM ISCRITTI LEFT "
                                            "JOIN ARCIERI ON IS_TESSERA=AR_TESSERA WHERE "
                                            "IS_IDGARA=:GA_ID AND IS_PIAZZOLA=:K AND %1 AND %2")
                                 .arg(entry::sql::role(entry::Marker), entry::sql::admitted())) {}

// Looks at the competition held in m_competition, so run must have set that before calling it.
bool ButtAssignment::hasScores() {
    // any points typed, confirmed or not: a new assignment would part them from their butt
    db::Query scored(m_tr, QStringLiteral("SELECT COUNT(*) FROM ISCRITTI WHERE IS_IDGARA=:GA_ID "
                                          "AND ") +
                               entry::sql::hasPoints());
    return scalar(scored) > 0;
}

// Binds GA_ID only. A query with further parameters, such as the butt in CountOnButt, must have
// them bound before it is passed in.
qint64 ButtAssignment::scalar(db::Query& q) {
    q.setParam(QStringLiteral("GA_ID"), m_competition);
    return number(q.scalar());
}

// Gives every row of the list a new random IS_ORD, the key that orders entrants within a category
// in the group and single phases. Keys are not checked for duplicates: two entrants of one
// category with the same key come in whatever order the database returns them.
void ButtAssignment::ShuffleEntrantOrder(ds::Dataset& entrants, competition::RandomSource& random,
                                         db::Transaction& tr) {
    // An edit still open in the list is saved first, because the list is read again below, after
    // the keys have been written behind its back by a separate query.
    if (entrants.isEditing()) entrants.post();
    db::Query draw(tr, QStringLiteral("UPDATE ISCRITTI SET IS_ORD=:O WHERE IS_ID=:I"));
    const ds::Field& id = entrants.field(QStringLiteral("IS_ID"));
    for (int r = 0; r < entrants.recordCount(); ++r) {
        draw.setParam(QStringLiteral("O"), random.bounded(1000));
        draw.setParam(QStringLiteral("I"), entrants.valueAt(r, id));
        draw.exec();
    }
    // Committing here puts the keys out of reach of the rollbacks in run: an assignment that is
    // abandoned later still leaves the new order in place, matching what the refreshed list shows.
    if (tr.isActive()) tr.commitRetaining();
    // the list holds the keys it read: read it again, so that its next save is not refused
    entrants.refresh();
    entrants.first();
}

// Takes the competition as an argument instead of using m_competition, so it does not depend on a
// run. Its query also accepts a NULL butt, since it is used on paths where run has not yet
// replaced NULL by NoButt, or has rolled that change back.
QVector<qint64> ButtAssignment::PresentWithoutButt(qint64 competition) {
    qUnplaced.setParam(QStringLiteral("GA_ID"), competition);
    QVector<qint64> cards;
    for (qUnplaced.open(); !qUnplaced.eof(); qUnplaced.next())
        cards << qUnplaced.value(0).toLongLong();
    qUnplaced.close();
    return cards;
}

QString ButtAssignment::UnplacedLine(qint64 card) {
    return QStringLiteral("L'Arciere %1 non risulta inserito in piazzola").arg(card);
}

// With an empty company all present entrants on the butt are counted, otherwise those of that
// company. Absent entrants holding a butt are left out either way. The competition is the one in
// m_competition.
qint64 ButtAssignment::CountOnButt(qint64 butt, const QString& company) {
    if (company.isEmpty()) {
        qCountOnButt.setParam(QStringLiteral("K"), butt);
        return scalar(qCountOnButt);
    }
    return countsOnButt(butt, company).second;
}

// Returns false when the run must stop. With nobody placed it chooses a full assignment without
// asking. With 40 present and 35 placed the user may redo all, place the missing 5 or cancel; with
// 40 of 40 placed there is nothing to fill, so the choice is only between redoing all and
// stopping.
bool ButtAssignment::askMode(Mode& mode) {
    mode = Mode::ReassignAll;
    const qint64 assigned = scalar(qAssigned);
    if (assigned <= 0) return true;
    const qint64 present = scalar(qPresent);
    if (present > assigned) {
        const ui::Button answer = m_prompter.ask(
            ReassignSome, QString::fromUtf8("Alcune piazzole sono state assegnate: riassegnarle?\rPremere Si per "
                              "riassegnare tutte le piazzole\rPremere No per assegnare solo le "
                              "piazzole mancanti\rPremere Annulla per fermare l'assegnazione"),
            kCaption, ui::Icon::Warning, ui::Button::Yes | ui::Button::No | ui::Button::Cancel,
            ui::Button::Yes);
        if (answer == ui::Button::Cancel) return false;
        // Yes needs no line of its own, since mode was set to ReassignAll on entry.
        if (answer == ui::Button::No) mode = Mode::OnlyMissing;
        return true;
    }
    return m_prompter.ask(ReassignAll, QString::fromUtf8("Le piazzole sono già state assegnate: riassegnarle?"),
                          kCaption, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                          ui::Button::Yes) == ui::Button::Yes;
}

// When the competition has no row, the limits keep the initial values of the struct; a NULL column
// in an existing row becomes 0.
ButtAssignment::Limits ButtAssignment::readLimits() {
    qLimits.setParam(QStringLiteral("GA_ID"), m_competition);
    qLimits.open();
    Limits limits;
    if (!qLimits.eof()) {
        limits.butts = number(qLimits.value(0));
        limits.most = number(qLimits.value(1));
        limits.least = number(qLimits.value(2));
    }
    qLimits.close();
    return limits;
}

// Rounds up, so that no butt exceeds the average on paper: 23 present at an average of 4 give 5
// full butts and a remainder of 3, hence 6. If the competition has only 5 butts the result is 5,
// and the phases must then fill them beyond the average, up to the maximum per butt.
int ButtAssignment::numberOfButts(const Limits& limits, int average) {
    const qint64 total = scalar(qPresent);
    // Fewer entrants than the minimum for a butt share a single one. This comes before the average
    // is checked, so an average below 1 raises no error in that case.
    if (total < limits.least) return 1;
    if (average < 1)
        throw ds::UserError(
            QStringLiteral("Il numero medio di arcieri per piazzola deve essere almeno 1"));
    // The average is at least 1 here, which the division relies on. With nobody present the result
    // is 0, and run treats that as nothing to assign.
    const qint64 n = total / average + (total % average > 0 ? 1 : 0);
    return static_cast<int>(std::max<qint64>(0, std::min(n, limits.butts)));
}

// Writes butt and role together and without conditions, so it also turns an entrant already placed
// as a plain archer into the captain. The method setButt leaves the role as it is.
void ButtAssignment::setCaptain(qint64 card, qint64 butt) {
    qSetCaptain.setParam(QStringLiteral("K"), butt);
    qSetCaptain.setParam(QStringLiteral("T"), card);
    qSetCaptain.setParam(QStringLiteral("GA_ID"), m_competition);
    qSetCaptain.exec();
}

void ButtAssignment::setButt(qint64 card, qint64 butt) {
    qSetButt.setParam(QStringLiteral("K"), butt);
    qSetButt.setParam(QStringLiteral("T"), card);
    qSetButt.setParam(QStringLiteral("GA_ID"), m_competition);
    qSetButt.exec();
}

// Moves only direct followers of head who have no butt yet, so it can be repeated safely for the
// same head and never pulls anyone off a butt. Head himself is not touched, and followers of a
// follower need a call of their own.
void ButtAssignment::AssignLinkedEntrants(qint64 head, qint64 butt) {
    qAssignLinked.setParam(QStringLiteral("K"), butt);
    qAssignLinked.setParam(QStringLiteral("H"), head);
    qAssignLinked.setParam(QStringLiteral("GA_ID"), m_competition);
    qAssignLinked.exec();
}

// The result and butt are independent: an absent entrant gives false but still reports the butt he
// holds. A card not entered in the competition gives false and NoButt. Callers interested only in
// the butt ignore the result.
bool ButtAssignment::IsEntrantPresent(qint64 card, qint64& butt) {
    qIsPresent.setParam(QStringLiteral("GA_ID"), m_competition);
    qIsPresent.setParam(QStringLiteral("T"), card);
    qIsPresent.open();
    const bool present = !qIsPresent.eof() && number(qIsPresent.value(0)) == 0;
    butt = qIsPresent.eof() || !qIsPresent.value(1).isValid() ? entry::NoButt
                                                              : qIsPresent.value(1).toLongLong();
    qIsPresent.close();
    return present;
}

// Returns all present entrants of the butt first, then those of the company. The query consists of
// counts without grouping, so it yields one row even for an empty butt and needs no check for the
// end.
std::pair<qint64, qint64> ButtAssignment::countsOnButt(qint64 butt, const QString& company) {
    qCountCompanyOnButt.setParam(QStringLiteral("K"), butt);
    qCountCompanyOnButt.setParam(QStringLiteral("C"), company);
    qCountCompanyOnButt.setParam(QStringLiteral("GA_ID"), m_competition);
    qCountCompanyOnButt.open();
    const qint64 on = number(qCountCompanyOnButt.value(0));
    // an archer without a company has none to hold back
    const qint64 same = company.isEmpty() ? 0 : number(qCountCompanyOnButt.value(1));
    qCountCompanyOnButt.close();
    return {on, same};
}

// Puts one captain on each butt from 1 to n that lacks one, bringing along the people linked to
// him. It may lower n, and the later phases then work with the lowered number. False means that no
// butt is left to fill, on which run undoes everything.
bool ButtAssignment::captainPhase(int& n, Mode mode, QStringList& report) {
    auto missingCaptains = [&report](int without, int of) {
        report << QStringLiteral("Ci sono piazzole senza caposquadra:")
               << QStringLiteral("%1 su %2").arg(without).arg(of) << Separator;
    };
    qCaptains.setParam(QStringLiteral("GA_ID"), m_competition);
    qCaptains.open();
    // The candidates are read in full before the first update, because placing somebody removes
    // him from the very set this query selects. The loop below therefore checks each one again
    // before using him.
    const QVector<db::Row> captains = qCaptains.fetchAll();
    const int available = static_cast<int>(captains.size());

    // A butt keeps the captain it has: when only the missing are placed, the captains go to the
    // butts of the run that have none, and a butt never gets a second one.
    QSet<qint64> captained;
    if (mode == Mode::OnlyMissing) {
        qCaptainedButts.setParam(QStringLiteral("GA_ID"), m_competition);
        for (qCaptainedButts.open(); !qCaptainedButts.eof(); qCaptainedButts.next())
            captained.insert(qCaptainedButts.value(0).toLongLong());
        qCaptainedButts.close();
    }
    // Lists the butts from 1 to upTo without a captain, in ascending order. In a full assignment
    // captained starts empty, so that is all of them.
    auto wanting = [&captained](int upTo) {
        QVector<qint64> butts;
        for (qint64 k = 1; k <= upTo; ++k)
            if (!captained.contains(k)) butts << k;
        return butts;
    };
    QVector<qint64> free = wanting(n);
    // Example: n is 6, butts 1 and 4 have captains and 3 candidates remain. Butts 2, 3, 5 and 6
    // are wanting, one too many. If the user agrees, n drops to 5, where 2, 3 and 5 match the 3
    // candidates. With no captains at all n falls to 0 and the phase returns false.
    if (free.size() > available) {
        if (m_prompter.ask(CaptainsShort, QStringLiteral("Non ci sono abbastanza caposquadra per coprire tutte "
                                          "le piazzole:\rdiminuire il numero di piazzole?"),
                           QStringLiteral("Caposquadra insufficienti"), ui::Icon::Question,
                           ui::Button::Yes | ui::Button::No, ui::Button::Yes) == ui::Button::Yes) {
            // as many butts as leave none without a captain
            while (n > 0 && wanting(n).size() > available) --n;
            free = wanting(n);
        } else {
            missingCaptains(static_cast<int>(free.size()) - available, n);
        }
    }
    if (n <= 0) return false;

    auto unplaced = [this](qint64 card) {
        qint64 butt = entry::NoButt;
        IsEntrantPresent(card, butt);
        return butt == entry::NoButt;
    };
    int f = 0;  // the next butt of free still without a captain
    // Moves f past butts that received a captain since the list was built, which happens when a
    // captain joins a head already placed on one of them. It returns false once every butt in free
    // is served.
    auto nextFree = [&]() {
        while (f < free.size() && captained.contains(free[f])) ++f;
        return f < free.size();
    };
    int next = 0;
    while (nextFree()) {
        // the first captain still unplaced, in the list's order: those placed with a group
        // meanwhile drop out (the order and the other conditions do not change during a run)
        while (next < available && !unplaced(captains[next][0].toLongLong())) ++next;
        if (next >= available) break;
        const qint64 captain = captains[next][0].toLongLong();
        const QVariant head = captains[next][1];
        // The candidate is used up before his head is looked at, so the loop advances even when he
        // joins another butt and the current free butt stays unfilled.
        ++next;
        if (head.isValid()) {
            qint64 headButt = entry::NoButt;
            IsEntrantPresent(head.toLongLong(), headButt);
            if (headButt > 0) {
                // a head already placed (a late captain after a full run) stays where he is:
                // the captain and the head's other unplaced followers join him there, and the
                // captain leads that butt only when nobody does yet
                AssignLinkedEntrants(head.toLongLong(), headButt);
                AssignLinkedEntrants(captain, headButt);
                // The captain reached this butt as a plain archer through his head's followers.
                // Only if the butt has no captain is he promoted; otherwise he remains an archer
                // there.
                if (!captained.contains(headButt)) {
                    setCaptain(captain, headButt);
                    captained.insert(headButt);
                }
                // The butt free[f] has not been used, so the next candidate is tried for it,
                // unless the head's butt was that same one, in which case nextFree steps over it.
                continue;
            }
        }
        const qint64 k = free[f];
        // Once he has a butt, the captain no longer matches the condition for unplaced followers,
        // so the later update for his head's group passes him by and his role stands.
        setCaptain(captain, k);
        captained.insert(k);
        AssignLinkedEntrants(captain, k);
        if (head.isValid()) {
            // a captain who follows somebody brings his head and the head's group along
            setButt(head.toLongLong(), k);
            AssignLinkedEntrants(head.toLongLong(), k);
        }
    }
    // The candidates ran out before the butts did, for instance because two captains belonged to
    // one group and went to the same butt. The butts still without a captain are counted from f
    // on, as the earlier ones are served.
    if (nextFree()) {
        int without = 0;
        for (int i = f; i < free.size(); ++i)
            if (!captained.contains(free[i])) ++without;
        missingCaptains(without, n);
    }
    return true;
}

// Places each head together with his followers, or none of them, trying the butts in a circle from
// 1 upwards. A placed group leaves k on the following butt, so successive groups spread out
// instead of filling butt 1 first.
void ButtAssignment::groupPhase(int n, const Limits& limits, int companyMax, QStringList& report) {
    qGroups.setParam(QStringLiteral("GA_ID"), m_competition);
    qGroups.open();
    const QVector<db::Row> heads = qGroups.fetchAll();

    int k = 1;
    int tries = 0;
    // what a group needs does not change while it is tried butt after butt: read it once
    struct Group {
        int linked = 0;       // L: every follower, absent ones too
        int sameCompany = 0;  // Ls
        QString company;
    };
    std::optional<Group> group;
    QStringList scratch;
    for (int i = 0; i < heads.size();) {
        const qint64 head = heads[i][0].toLongLong();
        qint64 headButt = entry::NoButt;
        // The list was read before any placement, so each head's state is read anew here; an
        // earlier step may have given him a butt in the meantime.
        if (!IsEntrantPresent(head, headButt)) {
            ++i;
            continue;
        }
        if (headButt > 0) {
            // a head already placed (a captain, or by hand) stays where he is: his followers
            // still unplaced join him there
            AssignLinkedEntrants(head, headButt);
            ++i;
            continue;
        }
        if (!group) {
            group =
                Group{m_data.ListLinkedEntrants(m_competition, head, &scratch, true, false, false),
                      m_data.ListLinkedEntrants(m_competition, head, &scratch, true, false, true),
                      m_data.GetArcherCompany(head)};
        }
        const auto [on, same] = countsOnButt(k, group->company);
        // The 1 is the head himself. With a maximum of 6 and 3 followers, the butt may hold at
        // most 2 present entrants. Absent followers take up room in this sum, although on counts
        // only those present.
        const bool fits = limits.most >= on + group->linked + 1;
        // With a company maximum of 3 and a head with one follower of his company, a butt with 1
        // of them passes (1 + 1 + 1 = 3) and one with 2 does not. A group that exceeds the maximum
        // on its own, say 5 of one company, could never pass that test, so it is admitted where
        // nobody of the company stands yet.
        const bool companyOk = (same + group->sameCompany + 1 <= companyMax) ||
                               (same == 0 && group->sameCompany + 1 > companyMax);
        const bool placed = fits && companyOk;
        if (placed) {
            setButt(head, k);
            AssignLinkedEntrants(head, k);
        }
        // Both the counter and the butt advance after every attempt. With n at 4 and a start on
        // butt 2, the tries go 2, 3, 4, 1, 2, and the group is given up after the fifth. The
        // reasons reported are those of that last attempt.
        ++tries;
        if (++k > n) k = 1;
        if (placed) {
            tries = 0;
            // The cached needs belong to one head only, so they are dropped whenever i moves on
            // from a head that was tried.
            group.reset();
            ++i;
        } else if (tries > n) {
            report << QStringLiteral(
                          "L'Arciere %1 e i suoi collegati non sono stati inseriti in "
                          "piazzola, procedere all'assegnazione manuale.")
                          .arg(head);
            if (!fits) report << QString::fromUtf8("---Non c'è posto sufficiente");
            if (!companyOk)
                report << QStringLiteral("---ci sono troppi arcieri della stessa compagnia");
            report << Separator;
            tries = 0;
            group.reset();
            ++i;
        }
    }
}

// Places those who follow nobody, one per butt in turn, going from n down to 1, the opposite
// direction to the groups. A butt that is full or has enough of the company is skipped, and the
// same archer is tried on the next one.
void ButtAssignment::singlePhase(int n, const Limits& limits, int companyMax, QStringList& report) {
    qSingles.setParam(QStringLiteral("GA_ID"), m_competition);
    qSingles.open();
    const QVector<db::Row> singles = qSingles.fetchAll();

    int k = n;
    int tries = 0;
    bool overflow = false;
    for (int i = 0; i < singles.size();) {
        const qint64 card = singles[i][0].toLongLong();
        const QString company = singles[i][1].toString();
        const qint64 followers = singles[i][2].toLongLong();
        ++tries;
        bool placed = false;
        // Once the user has accepted overfull butts, neither the total nor the company limit is
        // checked any more, and the remaining singles are dealt out butt by butt.
        bool fitsHere = overflow;
        if (!fitsHere) {
            const auto [on, same] = countsOnButt(k, company);
            // Both comparisons are strict because the archer himself is still to be added: with a
            // maximum of 6, a butt holding 5 takes him and one holding 6 does not.
            fitsHere = on < limits.most && same < companyMax;
        }
        if (fitsHere) {
            // a head whose present followers were left unplaced stays out: his group is
            // reported already and goes together by hand
            if (followers == 0) {
                setButt(card, k);
                placed = true;
            }
            ++i;
        }
        if (--k < 1) k = n;
        if (placed) {
            // With n at 4, the question comes after five attempts in a row without a placement. On
            // Yes, i still points at the archer who found no room, so he is the next to be placed.
            // On No the phase ends, and the rest of the list appears among the unplaced cards.
            tries = 0;
        } else if (tries > n && !overflow) {
            if (m_prompter.ask(
                    Overflow, QStringLiteral("Tutte le piazzole risultano piene oppure hanno troppi arcieri "
                                   "della medesima compagnia, ma ci sono ancora iscritti non "
                                   "assegnati: Superare il limite massimo?\rRispondendo No alcuni "
                                   "iscritti resteranno non assegnati e andranno sistemati "
                                   "manualmente"),
                    QStringLiteral("Eccessivi iscritti"), ui::Icon::Warning,
                    ui::Button::Yes | ui::Button::No, ui::Button::Yes) == ui::Button::Yes) {
                overflow = true;
                report << QStringLiteral("Ci sono piazzole con un numero eccessivo di arcieri.")
                       << Separator;
            } else {
                report << QStringLiteral(
                              "Ci sono arcieri non inseriti in piazzola, procedere "
                              "all'assegnazione manuale.")
                       << Separator;
                return;
            }
        }
    }
}

// Must follow the other phases, as it chooses among those already standing on each butt.
// Candidates are present, outside the young classes and still plain archers, so a captain is not
// made a marker as well.
void ButtAssignment::markerPhase(int n) {
    // Two markers per butt, of two companies: by card number, the candidates whose company no
    // marker of the butt has yet. An archer without a company shares it with nobody. Markers a
    // butt already has (kept by "only the missing") count towards its two.
    for (int k = 1; k <= n; ++k) {
        QStringList companies;
        int chosen = 0;
        qMarkersOnButt.setParam(QStringLiteral("GA_ID"), m_competition);
        qMarkersOnButt.setParam(QStringLiteral("K"), k);
        for (qMarkersOnButt.open(); !qMarkersOnButt.eof(); qMarkersOnButt.next()) {
            // The companies of existing markers go into the same list as those chosen below, so a
            // new marker cannot share a company with one that was kept.
            companies << qMarkersOnButt.value(1).toString();
            ++chosen;
        }
        qMarkersOnButt.close();
        if (chosen >= 2) continue;
        auto taken = [&companies](const QString& company) {
            if (codes::significant(company).isEmpty()) return false;
            for (const QString& c : companies)
                if (codes::sameCode(c, company)) return true;
            return false;
        };
        qMarkerCandidates.setParam(QStringLiteral("GA_ID"), m_competition);
        qMarkerCandidates.setParam(QStringLiteral("K"), k);
        qMarkerCandidates.open();
        const QVector<db::Row> candidates = qMarkerCandidates.fetchAll();
        // If the candidates by card number belong to companies A, A and B, the first and third
        // become markers. If all belong to A, the butt gets only one, and nothing is reported.
        for (const db::Row& c : candidates) {
            if (chosen >= 2) break;
            const QString company = c[1].toString();
            if (taken(company)) continue;
            companies << company;
            qSetMarker.setParam(QStringLiteral("T"), c[0]);
            qSetMarker.setParam(QStringLiteral("GA_ID"), m_competition);
            qSetMarker.exec();
            ++chosen;
        }
    }
}

// Order matters throughout: the question and the backup come before anything is written, so
// stopping there leaves the entries untouched, and the shuffle comes before the phases that sort
// by its keys. On every normal return, result.unplaced holds the present entrants without a butt
// as the database then stands.
ButtAssignment::Result ButtAssignment::run(qint64 competition, ds::Dataset& entrants, int average,
                                           int companyMax) {
    // Set before askMode, whose counts already use it, as do the score check and all the phases.
    m_competition = competition;
    Result result;
    Mode mode;
    if (!askMode(mode)) {
        result.unplaced = PresentWithoutButt(m_competition);
        return result;
    }
    // every butt reassigned over scores already entered: a backup first
    QString backupLine;
    // When only the missing are placed, existing butts are kept and scores stay with them, so no
    // backup is taken.
    if (mode == Mode::ReassignAll && m_data.hasSafetyBackup() && hasScores()) {
        try {
            backupLine = m_data.TakeSafetyBackup();
        } catch (const ds::UserError& e) {
            m_prompter.show(e.message(), kEndCaption, ui::Icon::Error);
            result.outcome = Outcome::NoBackup;
            result.unplaced = PresentWithoutButt(m_competition);
            return result;
        }
    }
    const QString backupTail = backupLine.isEmpty() ? QString() : u'\r' + backupLine;
    ShuffleEntrantOrder(entrants, m_random, m_tr);

    QStringList& report = result.report;
    // Rolls back first and only then reads who is unplaced, so the list reflects the restored
    // butts. Lines the phases had added to the report are dropped, since they describe placements
    // that no longer exist.
    auto nothingDone = [&](const QString& why) {
        m_tr.rollbackRetaining();  // the reset goes too; the new shuffle keys stay
        m_prompter.show(why + backupTail, kEndCaption, ui::Icon::Information);
        result.outcome = Outcome::NoButts;
        report.clear();
        result.unplaced = PresentWithoutButt(m_competition);
        return result;
    };
    try {
        if (mode == Mode::ReassignAll) {
            qReset.setParam(QStringLiteral("GA_ID"), m_competition);
            qReset.exec();
        }
        // In a full assignment the reset has already written every row, so this matters when only
        // the missing are placed: the phases look for NoButt and would pass over a NULL.
        qNoButtWritten.setParam(QStringLiteral("GA_ID"), m_competition);
        qNoButtWritten.exec();
        const Limits limits = readLimits();
        // Not constant, because captainPhase may lower it. The value passed to the later phases
        // and stored in result.butts is the one left after that.
        int n = numberOfButts(limits, average);
        if (n <= 0)
            return nothingDone(QString::fromUtf8(
                "Nessuna piazzola da assegnare: la gara non ha piazzole (N° Piazzole) oppure non "
                "ha iscritti presenti.\rNon è stato modificato nulla."));
        if (!captainPhase(n, mode, report))
            return nothingDone(QString::fromUtf8(
                "Nessun caposquadra qualificato da mettere in piazzola: le piazzole non sono "
                "state assegnate.\rNon è stato modificato nulla."));
        groupPhase(n, limits, companyMax, report);
        singlePhase(n, limits, companyMax, report);
        markerPhase(n);
        result.butts = n;
    } catch (...) {
        // The assignment is undone before the message appears, and the exception is passed on, so
        // the caller gets no result. This includes the error numberOfButts raises for an average
        // below 1.
        m_tr.rollbackRetaining();
        m_prompter.show(QStringLiteral("Si sono verificati errori durante l'assegnazione: "
                                       "Operazione annullata"),
                        kEndCaption, ui::Icon::Information);
        throw;
    }

    // whoever is left to place by hand is counted, then named by card
    result.unplaced = PresentWithoutButt(m_competition);
    const qsizetype unplaced = result.unplaced.size();
    if (unplaced == 1)
        report << QStringLiteral("Un arciere non risulta inserito in piazzola");
    else if (unplaced > 1)
        report << QStringLiteral("%1 arcieri non risultano inseriti in piazzola").arg(unplaced);
    // The cards are read through the same transaction before the commit, so they show what the
    // phases have just written. These lines come after the problems reported by the phases.
    for (const qint64 card : result.unplaced) report << UnplacedLine(card);
    m_tr.commitRetaining();
    // Done means that the assignment was committed, not that everybody has a butt. The caller
    // finds those left over in result.unplaced.
    result.outcome = Outcome::Done;
    if (report.isEmpty()) {
        m_prompter.show(QStringLiteral("Operazione completata") + backupTail, kEndCaption,
                        ui::Icon::Information);
    } else {
        m_prompter.show(QStringLiteral("Si sono verificati alcuni problemi durante "
                                       "l'assegnazione delle piazzole") +
                            backupTail,
                        kEndCaption, ui::Icon::Information);
        m_prompter.remind(report);
    }
    return result;
}

}  // namespace scoring
