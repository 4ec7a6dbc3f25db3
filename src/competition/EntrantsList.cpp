/*
 * Holds the entrants query of one competition and the work done on its rows. The constructor only
 * prepares the SQL and the calculated columns; ApplyEntrantsFilter then swaps in the condition and
 * order, sets the parameters and opens the dataset, so it comes before the row actions, which do
 * nothing on a closed list. ConfirmPresence, MarkPayment, DeleteCurrent and SendTo act on the
 * current row, while MarkMany finds its rows by card; they commit with commitRetaining in the
 * list's transaction. DeleteAll instead deletes and commits in the main transaction. The static
 * functions at the end turn stored values into grid texts and colours.
 */
#include "EntrantsList.h"

#include <algorithm>

#include "competition/Fees.h"
#include "core/ArcherName.h"
#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ErrorText.h"

namespace competition {

namespace {

const QString kNeeded = QStringLiteral("Dati necessari");

// The money facts of the current row (QUOTA_CLASSE is the fee of its class, read with the list).
fees::EntryMoney MoneyOf(const ds::Dataset& d) {
    // The values are positional: class fee, waiting, absent, amount collected. VisibleTotals fills
    // the same four in the same order, so a change of order has to be made in both places.
    return {fees::fromNumeric(d.field(QStringLiteral("QUOTA_CLASSE")).value()), entry::isWaiting(d),
            entry::isAbsent(d), fees::fromNumeric(d.field(QStringLiteral("IS_VERSATO")).value())};
}

}  // namespace

// The position of each select line matters: ApplyEntrantsFilter overwrites index 2 (the condition)
// and index 3 (the order) and leaves 0 and 1 alone. The name and fee expressions go in through one
// two-argument arg() call, so a percent sign followed by a digit inside the first could not be
// taken for a placeholder of the second.
EntrantsList::EntrantsList(TData& data, db::Transaction& trGara, ui::Prompter& prompter)
    : tbIscritti(trGara), m_data(data), m_tr(trGara), m_prompter(prompter) {
    // HA_NOTE tells whether the note says anything without reading every note of the list
    tbIscritti.setSelectSql(QStringList{
        QStringLiteral("select IS_ID,IS_TESSERA, %1 AS ARCIERE, "
                       "AR_COMPAGNIA, IS_PAGATO, IS_CONFERMATO, IS_INATTESA,IS_PIAZZOLA, "
                       "IS_CLASSE, IS_CATEG, IS_ORD,IS_AGGREGATO, IS_NOTE,IS_PRIORITA,IS_CAPOSQ,"
                       "AR_TIPOTESS,AR_IS,IS_ASSENTE,IS_PUNTI,IS_CLASSIF,IS_VERSATO,IS_RICEVUTA, "
                       "%2 AS QUOTA_CLASSE, "
                       "CASE WHEN TRIM(COALESCE(IS_NOTE, '')) <> '' THEN 1 ELSE 0 END AS HA_NOTE")
            .arg(archer_name::sql(), fees::sql::fee()),
        QStringLiteral("from ISCRITTI LEFT JOIN ARCIERI ON AR_TESSERA=IS_TESSERA"),
        QStringLiteral("/* IMPOSTATO RUNTIME WHERE IS_IDGARA=:GA_ID*/"),
        QStringLiteral("ORDER BY IS_INATTESA,IS_PRIORITA,AR_COGNOME,AR_NOME")});
    // Only these three columns are written back, so a post from this list leaves the class, the
    // butt and the notes of the entry as they are in the table.
    tbIscritti.setModifySql(
        QStringLiteral("update ISCRITTI set IS_PAGATO = :IS_PAGATO, IS_CONFERMATO = "
                       ":IS_CONFERMATO, IS_ORD = :IS_ORD where IS_ID = :OLD_IS_ID"));
    tbIscritti.setDeleteSql(QStringLiteral("delete from ISCRITTI where IS_ID = :OLD_IS_ID"));
    tbIscritti.setUpdateTable(QStringLiteral("ISCRITTI"), {QStringLiteral("IS_ID")});
    // A follower shows T and its head's card, so a head of 1234 gives "T1234". An entry without a
    // head shows how many followers m_linked holds for its card, such as "3", and null when there
    // are none. The lambda reads m_linked through this, so it uses the counts of the latest
    // rebuild.
    tbIscritti.addCalculatedField(QStringLiteral("C_AGGREGAZIONE"), [this](const ds::Dataset& d) {
        const QVariant head = d.field(QStringLiteral("IS_AGGREGATO")).value();
        if (!head.isNull() && head.isValid()) return QVariant(u'T' + head.toString());
        const int linked = m_linked.value(d.field(QStringLiteral("IS_TESSERA")).asInteger());
        return linked > 0 ? QVariant(QString::number(linked)) : QVariant();
    });
    // What the entry owes and what is still to collect are worked out from the row's own values,
    // so that a row read back after "Segna pagato" shows them at once (the class's fee does not
    // change with the payment; IS_VERSATO, set by the database, is read back with the row).
    tbIscritti.addCalculatedField(
        QStringLiteral("C_QUOTA"),
        [](const ds::Dataset& d) { return QVariant(fees::owed(MoneyOf(d))); },
        db::ColumnType::Integer);
    tbIscritti.addCalculatedField(
        QStringLiteral("C_DAINCASSARE"),
        [](const ds::Dataset& d) { return QVariant(fees::toCollect(MoneyOf(d))); },
        db::ColumnType::Integer);
    tbIscritti.addCalculatedField(QStringLiteral("C_HANOTE"), [](const ds::Dataset& d) {
        return QVariant(NotesText(d.field(QStringLiteral("HA_NOTE")).asInteger() == 1,
                                  d.field(QStringLiteral("IS_PRIORITA")).value()));
    });
}

// Closes the dataset before touching its SQL and opens it only once condition, order, parameters
// and pairing counts are all in place. The conditions are joined with AND, so each further box
// narrows the list: notPaid with unconfirmed gives IS_PAGATO=0 AND IS_CONFERMATO=0.
void EntrantsList::ApplyEntrantsFilter(qint64 competition, const EntrantFilter& filter) {
    tbIscritti.close();
    QString where = QStringLiteral("WHERE IS_IDGARA=:GA_ID");
    if (filter.notPaid) where += QStringLiteral(" AND IS_PAGATO=0");
    if (filter.waiting) where += QStringLiteral(" AND ") + entry::sql::waiting();
    if (filter.captains) where += QStringLiteral(" AND AR_CS=1");
    if (filter.unconfirmed) where += QStringLiteral(" AND IS_CONFERMATO=0");
    if (filter.absent) where += QStringLiteral(" AND ") + entry::sql::absent();
    // Trimming first means a text of blanks adds no condition at all. Otherwise the text is a
    // prefix: "AB" lists the companies whose code begins with AB.
    const QString company = filter.company.trimmed();
    if (!company.isEmpty()) where += QStringLiteral(" AND AR_COMPAGNIA STARTING WITH :COMPAGNIA");
    tbIscritti.setSelectLine(2, where);
    // byButt is tested first, here and in the row order below, so it wins if a caller sets both
    // orders. The two choices have to stay in step, or the rows would be sorted by something other
    // than what the query asked for.
    tbIscritti.setSelectLine(
        3, filter.byButt ? QStringLiteral("ORDER BY IS_ASSENTE,IS_INATTESA,IS_ASSENTE,IS_PRIORITA,"
                                          "IS_PIAZZOLA,AR_COGNOME,AR_NOME")
           : filter.byCard
               ? QStringLiteral("ORDER BY IS_ASSENTE,IS_INATTESA,IS_PRIORITA,IS_TESSERA,"
                                "AR_COGNOME,AR_NOME")
               : QStringLiteral("ORDER BY IS_ASSENTE,IS_INATTESA,IS_PRIORITA,AR_COGNOME,AR_NOME"));
    // the same order with the names as an Italian reader looks them up (ÇAKIR among the C)
    const QStringList states{QStringLiteral("IS_ASSENTE"), QStringLiteral("IS_INATTESA"),
                             QStringLiteral("IS_PRIORITA")};
    // By card no row order is given, because a card number does not depend on the alphabet and the
    // order of the query is enough. The other two end with ARCIERE, the name as displayed.
    tbIscritti.setRowOrder(filter.byButt   ? states + QStringList{QStringLiteral("IS_PIAZZOLA"),
                                                                  QStringLiteral("ARCIERE")}
                           : filter.byCard ? QStringList{}
                                           : states + QStringList{QStringLiteral("ARCIERE")});
    tbIscritti.setParam(QStringLiteral("GA_ID"), competition);
    // a code longer than the column matches nothing; the engine would refuse to compare it
    tbIscritti.setParam(QStringLiteral("COMPAGNIA"),
                        company.size() <= 6 ? company : QString(u'\x01'));

    // Read before open(), so that C_AGGREGAZIONE finds the counts of this competition whenever a
    // row is calculated, and not those of the competition listed before.
    m_linked = m_data.PresentFollowerCounts(competition, m_tr);
    tbIscritti.open();
}

// The whole text has to parse as a number. An empty text or one too long for 64 bits leaves ok
// false, and the function returns before locate is called, so clearing the search box does not
// move the current row.
bool EntrantsList::FindCard(const QString& digits) {
    const QString text = digits.trimmed();
    bool ok = false;
    const qint64 card = text.toLongLong(&ok);
    return ok && tbIscritti.locate(QStringLiteral("IS_TESSERA"), card);
}

QVariant EntrantsList::CurrentEntry() const {
    if (!tbIscritti.isActive() || tbIscritti.isEmpty()) return {};
    return tbIscritti.field(QStringLiteral("IS_ID")).value();
}

// The null test comes first, so a caller can pass on what CurrentEntry returned for an empty list
// and simply get false.
bool EntrantsList::GoToEntry(const QVariant& id) {
    return !db::isNullValue(id) && tbIscritti.isActive() &&
           tbIscritti.locate(QStringLiteral("IS_ID"), id);
}

// The caption names what the next click would do, so a flag of 1 offers the undo. A closed list
// gets the confirming text.
QString EntrantsList::PresenceCaption() const {
    return tbIscritti.isActive() &&
                   tbIscritti.field(QStringLiteral("IS_CONFERMATO")).asInteger() == 1
               ? QStringLiteral("Annulla presenza")
               : QStringLiteral("Conferma presenza");
}

QString EntrantsList::PaymentCaption() const {
    return tbIscritti.isActive() && tbIscritti.field(QStringLiteral("IS_PAGATO")).asInteger() == 1
               ? QStringLiteral("Segna non pagato")
               : QStringLiteral("Segna pagato");
}

// Expects the dataset to be in edit mode already. The row is posted before next() moves off it,
// and if the post throws, neither the move nor the commit takes place. commitRetaining stores the
// change without ending the transaction the open list works in.
void EntrantsList::saveRow(bool autoAdvance) {
    tbIscritti.post();
    if (autoAdvance) tbIscritti.next();
    if (m_tr.isActive()) m_tr.commitRetaining();
}

namespace {

const QString kWaitingPresence =
    QStringLiteral("Non è possibile confermare la presenza di un arciere in lista d'attesa!");
const QString kAbsentPresence =
    QStringLiteral("Non è possibile confermare la presenza di un arciere assente!");
const QString kClassNeeded =
    QStringLiteral("Prima di confermare l'arciere è necessario specificare Classe e Categoria");
const QString kWaitingPayment =
    QStringLiteral("Non è possibile segnare come pagato un arciere in lista d'attesa!");

}  // namespace

// Reads the current row without testing that there is one: ConfirmPresence checks for it and
// MarkMany has just located it. The order decides the text, so an entry both waiting and absent is
// refused as waiting.
QString EntrantsList::PresenceRefusal() const {
    if (entry::isWaiting(tbIscritti)) return kWaitingPresence;
    if (entry::isAbsent(tbIscritti)) return kAbsentPresence;
    if (tbIscritti.field(QStringLiteral("IS_CLASSE")).asString().isEmpty() ||
        tbIscritti.field(QStringLiteral("IS_CATEG")).asString().isEmpty())
        return kClassNeeded;
    return {};
}

QString EntrantsList::PaymentRefusal() const {
    if (entry::isWaiting(tbIscritti)) return kWaitingPayment;
    return {};
}

// Works as a switch: 1 becomes 0, and anything else becomes 1 if the entry may be confirmed. The
// waiting and absent tests stand before edit(), so their exceptions leave no row half edited, and
// they apply to withdrawing a presence as well as to confirming it.
void EntrantsList::ConfirmPresence(bool autoAdvance) {
    if (!tbIscritti.isActive() || tbIscritti.isEmpty()) return;
    if (entry::isWaiting(tbIscritti)) throw ds::UserError(kWaitingPresence);
    if (entry::isAbsent(tbIscritti)) throw ds::UserError(kAbsentPresence);
    tbIscritti.edit();
    ds::Field& confirmed = tbIscritti.field(QStringLiteral("IS_CONFERMATO"));
    if (confirmed.asInteger() == 1) {
        confirmed.setValue(0);
    } else if (!PresenceRefusal().isEmpty()) {
        // Waiting and absent entries have already thrown above, so the only refusal left is the
        // missing class or category, and that is the text shown. The flag keeps its value.
        m_prompter.show(kClassNeeded, kNeeded, ui::Icon::Error);
    } else {
        confirmed.setValue(1);
    }
    saveRow(autoAdvance);
}

// Also a switch, but with an extra test in one direction: only when the flag is 1, so that the
// click would withdraw the payment, is the receipt and card asked for a reason to keep it. Both
// refusals throw before edit(), so nothing has to be cancelled.
void EntrantsList::MarkPayment(bool autoAdvance) {
    if (!tbIscritti.isActive() || tbIscritti.isEmpty()) return;
    if (entry::isWaiting(tbIscritti)) throw ds::UserError(kWaitingPayment);
    ds::Field& paid = tbIscritti.field(QStringLiteral("IS_PAGATO"));
    if (paid.asInteger() == 1)
        if (const QString kept =
                fees::paymentKeptRefusal(tbIscritti.field(QStringLiteral("IS_RICEVUTA")).value(),
                                         tbIscritti.field(QStringLiteral("IS_TESSERA")).value());
            !kept.isEmpty())
            throw ds::UserError(kept);
    tbIscritti.edit();
    paid.setValue(paid.asInteger() == 1 ? 0 : 1);
    saveRow(autoAdvance);
}

int EntrantsList::DayWorkResult::elsewhere() const {
    return static_cast<int>(std::count_if(skipped.cbegin(), skipped.cend(),
                                          [](const Skipped& s) { return s.elsewhere; }));
}

// Reads through valueAt by row index, so the current row stays where it is. A closed list gives an
// empty result, because isActive() is tested before recordCount().
QList<qint64> EntrantsList::ListedCards() const {
    QList<qint64> cards;
    for (int r = 0; tbIscritti.isActive() && r < tbIscritti.recordCount(); ++r)
        cards << tbIscritti.valueAt(r, tbIscritti.field(QStringLiteral("IS_TESSERA"))).toLongLong();
    return cards;
}

// Unlike the buttons it only sets the flag and never clears it. On a normal return each card has
// landed in one place, so done + already + the size of skipped equals the number of cards. For
// three cards of which one is set already, one is on the waiting list and one is free, that is 1 +
// 1 + 1. A card given twice is set the first time and counted in already the second.
EntrantsList::DayWorkResult EntrantsList::MarkMany(DayWork work, const QList<qint64>& cards) {
    const bool payment = work == DayWork::Payment;
    const QString flag = payment ? QStringLiteral("IS_PAGATO") : QStringLiteral("IS_CONFERMATO");
    DayWorkResult result;
    // One transaction and one commit for the whole batch: a commit per row writes its pages
    // again every time, which on a laptop with forced writes turns seconds into tens of them.
    // Each row's save is its own savepoint (the dataset's), so a row another PC holds or
    // changed leaves nothing of itself behind and the batch goes on.
    try {
        for (const qint64 card : cards) {
            if (!FindCard(QString::number(card))) {
                result.skipped.append(
                    {card, QStringLiteral("Tessera %1 non iscritta alla gara").arg(card), false});
                continue;
            }
            if (tbIscritti.field(flag).asInteger() == 1) {
                ++result.already;  // the button would undo it: a second run changes nothing
                continue;
            }
            // Asked before edit(), so a refused row needs no cancel and the loop can go straight
            // to the next card.
            if (const QString refusal = payment ? PaymentRefusal() : PresenceRefusal();
                !refusal.isEmpty()) {
                result.skipped.append({card, refusal, false});
                continue;
            }
            try {
                tbIscritti.edit();
                tbIscritti.field(flag).setValue(1);
                tbIscritti.post();
                ++result.done;
            } catch (const ds::ConflictError& e) {
                // changed by another PC since the list was read: not written over
                tbIscritti.cancel();
                result.skipped.append({card, e.message(), true});
            } catch (const db::Error& e) {
                // Only a lock conflict is confined to its row. Any other database error is thrown
                // on to the outer handler, which gives up the whole batch, including the rows
                // posted so far.
                if (!e.isLockConflict()) throw;
                // held by another PC (a window open on it): the others need not wait for it
                tbIscritti.cancel();
                result.skipped.append(
                    {card, QString::fromUtf8("record in uso da un altro PC, riprovare più tardi"),
                     true});
            }
        }
        // The commit is inside the try, so a failure here is undone by the same handler as a
        // failure in the loop.
        if (m_tr.isActive()) m_tr.commitRetaining();
    } catch (...) {
        // Nothing of the batch is stored, so nothing may look done: the rows are read again.
        if (tbIscritti.isEditing()) tbIscritti.cancel();
        // Rolling back comes before refresh(), since the rows have to be read again without the
        // posts of this batch. The inner handler keeps a second failure from replacing the first,
        // and the bare throw after it passes on the batch's own exception.
        try {
            if (m_tr.isActive()) m_tr.rollbackRetaining();
            tbIscritti.refresh();
        } catch (const std::exception& e) {
            // the batch's own failure is the one to report
            qWarning("Annullamento delle presenze o dei pagamenti non riuscito: %s", e.what());
        }
        throw;
    }
    return result;
}

bool EntrantsList::DeleteCurrent() {
    if (!tbIscritti.isActive() || tbIscritti.isEmpty()) return false;
    if (m_prompter.ask(QStringLiteral("Eliminare l'arciere ") +
                           tbIscritti.field(QStringLiteral("ARCIERE")).asString() +
                           QStringLiteral(" dall'elenco iscritti?"),
                       QStringLiteral("Eliminazione iscritto"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No, ui::Button::Yes) != ui::Button::Yes)
        return false;
    tbIscritti.remove();
    if (m_tr.isActive()) m_tr.commitRetaining();
    return true;
}

// The second question is turned round: it asks whether to give up, so "Yes" stops and only "No"
// deletes. Its default button is "Yes" and that of the first is "No", so pressing Enter at either
// one deletes nothing.
bool EntrantsList::DeleteAll(qint64 competition) {
    if (m_prompter.ask(QStringLiteral("Eliminare TUTTI gli iscritti alla gara?"),
                       QStringLiteral("Eliminazione iscrizioni"), ui::Icon::Warning,
                       ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
        return false;
    if (m_prompter.ask(QStringLiteral("Attenzione l'operazione non potrà essere annullata:\r"
                                      "RINUNCIARE alla cancellazione?"),
                       QStringLiteral("Blocco di sicurezza"), ui::Icon::Warning,
                       ui::Button::Yes | ui::Button::No, ui::Button::Yes) != ui::Button::No)
        return false;
    QString backupLine;
    try {
        // The backup is taken before the delete, and a UserError from it is shown and ends the
        // operation with the entries untouched. Any other exception leaves the function, also
        // before the delete.
        backupLine = m_data.TakeSafetyBackup();
    } catch (const ds::UserError& e) {
        m_prompter.show(e.message(), QStringLiteral("Eliminazione iscrizioni"), ui::Icon::Error);
        return false;
    }
    // This statement runs in trTrivolaMain and not in the list's m_tr, so that is the transaction
    // to commit. The list knows nothing of the deletion until it is closed and opened again.
    db::Query all(m_data.trTrivolaMain, QStringLiteral("DELETE FROM ISCRITTI WHERE IS_IDGARA=:G"));
    all.setParam(QStringLiteral("G"), competition);
    const qint64 deleted = all.exec();
    m_data.trTrivolaMain.commitRetaining();
    tbIscritti.close();
    tbIscritti.open();
    if (!backupLine.isEmpty())
        m_prompter.show(QStringLiteral("Iscrizioni eliminate: %1.\r").arg(deleted) + backupLine,
                        QStringLiteral("Eliminazione iscrizioni"), ui::Icon::Information);
    return true;
}

bool EntrantsList::SendTo(qint64 competition, qint64 target) {
    if (!tbIscritti.isActive() || tbIscritti.isEmpty() || target == 0 || target == competition)
        return false;
    const QVariant card = tbIscritti.field(QStringLiteral("IS_TESSERA")).value();
    // Remembered now because the list is closed and opened again after the move, which loses the
    // position.
    const int row = tbIscritti.recNo();
    try {
        db::Query there(m_tr, QStringLiteral("select count(*) from ISCRITTI where IS_TESSERA = :T "
                                             "and IS_IDGARA = :G"));
        there.setParam(QStringLiteral("T"), card);
        there.setParam(QStringLiteral("G"), target);
        if (there.scalar().toLongLong() > 0)
            throw ds::UserError(QString::fromUtf8("L'arciere %1 è già iscritto alla gara scelta")
                                    .arg(card.toString()));
        // Like the check for a double entry, this throws before the UPDATE, so a refused entrant
        // stays in its competition and the reason reaches the user through the handler below.
        if (const QString kept = fees::competitionKeptRefusal(
                tbIscritti.field(QStringLiteral("IS_RICEVUTA")).value(), card);
            !kept.isEmpty())
            throw ds::UserError(kept);
        db::Query move(m_tr, QStringLiteral("UPDATE ISCRITTI SET IS_IDGARA=:TARGET "
                                            "WHERE IS_TESSERA=:T AND IS_IDGARA=:G"));
        move.setParam(QStringLiteral("TARGET"), target);
        move.setParam(QStringLiteral("T"), card);
        move.setParam(QStringLiteral("G"), competition);
        move.exec();
    } catch (const std::exception& e) {
        m_prompter.showWithDetails(QStringLiteral("Non è stato possobile spostare l'arciere ") +
                                       card.toString() + QStringLiteral(" Errore:\r") +
                                       ui::errorText(e),
                                   QStringLiteral("Errore"), ui::Icon::Error, ui::errorDetails(e));
    }
    if (m_tr.isActive()) m_tr.commitRetaining();
    tbIscritti.close();
    tbIscritti.open();
    // The moved entry has left the list, so the same index now holds the one that followed it:
    // after moving row 4 of 10, row 4 is the former row 5. If it was the last, row 9, the test 9 <
    // 9 fails and no move is made.
    if (row >= 0 && row < tbIscritti.recordCount()) tbIscritti.moveTo(row);
    return true;
}

void EntrantsList::CountVisible() {
    // The count fills %1 in a call of its own, then the two amounts fill %2 and %3 together.
    const fees::Totals t = VisibleTotals();
    m_prompter.show(QStringLiteral("Gli arcieri in questa vista sono: %1\r"
                                   "Quote dovute: %2\rDa incassare: %3")
                        .arg(t.entries)
                        .arg(fees::euro(t.owed), fees::euro(t.toCollect)),
                    QStringLiteral("Conteggio arcieri"), ui::Icon::Information);
}

// Adds up the stored fee, flags and collected amount of each row instead of the displayed texts.
// The fields are looked up once before the loop, and valueAt leaves the current row alone. A
// closed list gives totals with nothing added.
fees::Totals EntrantsList::VisibleTotals() const {
    fees::Totals t;
    if (!tbIscritti.isActive()) return t;
    const ds::Field& fee = tbIscritti.field(QStringLiteral("QUOTA_CLASSE"));
    const ds::Field& waiting = tbIscritti.field(QStringLiteral("IS_INATTESA"));
    const ds::Field& absent = tbIscritti.field(QStringLiteral("IS_ASSENTE"));
    const ds::Field& collected = tbIscritti.field(QStringLiteral("IS_VERSATO"));
    for (int r = 0; r < tbIscritti.recordCount(); ++r)
        t.add({fees::fromNumeric(tbIscritti.valueAt(r, fee)),
               tbIscritti.valueAt(r, waiting).toLongLong() == 1,
               tbIscritti.valueAt(r, absent).toLongLong() == 1,
               fees::fromNumeric(tbIscritti.valueAt(r, collected))});
    return t;
}

QString EntrantsList::MoneyText(const QVariant& cents) {
    return fees::money(cents.toLongLong());
}

QString EntrantsList::InstructorText(const QVariant& instructor) {
    return instructor.toLongLong() != 0 ? QStringLiteral("Si") : QString();
}

// -1 is the one value with a text of its own. A null butt converts to 0 for the test and to an
// empty string for the cell, so it shows blank.
QString EntrantsList::ButtText(const QVariant& butt) {
    return butt.toLongLong() == -1 ? QStringLiteral("N.A.") : butt.toString();
}

QString EntrantsList::PaidText(const QVariant& paid) {
    return paid.toLongLong() == 1 ? QString::fromUtf8("Sì") : QStringLiteral("No");
}

QString EntrantsList::RoleText(const QVariant& role) {
    switch (role.toLongLong()) {
        case 1:
            return QStringLiteral("MA");
        case 2:
            return QStringLiteral("CS");
        default:
            return {};
    }
}

// The mark comes before the priority: a note with priority 3 gives "X3", priority 3 alone gives
// "3", a note alone "X". The result is cut to two characters.
QString EntrantsList::NotesText(bool hasNotes, const QVariant& priority) {
    QString text = hasNotes ? QStringLiteral("X") : QString();
    if (!priority.isNull() && priority.isValid()) text += priority.toString();
    return text.left(2);
}

// The order of the tests is the precedence: an entry that is waiting and also confirmed gets the
// waiting colour, and the confirmed colour is left to entries neither waiting nor absent.
QColor EntrantsList::StateColour(const ds::Dataset& rows, int row) {
    auto flag = [&](const char* field) {
        return rows.valueAt(row, rows.field(QString::fromLatin1(field))).toLongLong() == 1;
    };
    if (flag("IS_INATTESA")) return Colors::Waiting;
    if (flag("IS_ASSENTE")) return Colors::Absent;
    if (flag("IS_CONFERMATO")) return Colors::Confirmed;
    return Colors::Unconfirmed;
}

QColor EntrantsList::PaidColour(const QVariant& paid) {
    return paid.toLongLong() == 1 ? Colors::Yes : Colors::No;
}

// The comparison ignores case; any other type, and an empty one, gets the No colour.
QColor EntrantsList::CardColour(const QVariant& cardType) {
    return cardType.toString().toUpper() == QLatin1String("ASSOCIATIVA") ? Colors::Yes : Colors::No;
}

}  // namespace competition
