/*
 * Checks and saves one competition entry, the ISCRITTI record, together with the changes its group
 * of paired entrants needs. Opening loads the record, its archer and the competition, and
 * remembers the starting butt, pairing and waiting or absent state, which the rules later compare
 * against. On a post, the before-post hook runs the rules in a fixed order, gathers the group's
 * changes in m_group and writes them under a savepoint. The after-post hook releases that
 * savepoint; a failed save leaves it to be rolled back by the next post, a cancel or the
 * destructor. A refusal clears MayClose and throws.
 */
#include "EntryRules.h"

#include "competition/Fees.h"
#include "core/EntryFacts.h"

#include "platform/db/Query.h"

namespace competition {

namespace {

const QString kNeeded = QStringLiteral("Dati necessari");
const QString kAttention = QStringLiteral("Attenzione");
const QString kNoPlaces = QStringLiteral("Posti esauriti");

// Text made of spaces counts as blank too, so a code of "  " does not satisfy the check before a
// confirmation.
bool blank(const ds::Field& field) {
    return field.isNull() || field.asString().trimmed().isEmpty();
}

// Null and any number other than 1 count as not ticked.
bool ticked(const ds::Field& field) {
    return !field.isNull() && field.asInteger() == 1;
}

// Null equals null but not 0, so clearing a butt counts as a change. Other values are compared as
// integers, whatever type the two variants carry.
bool sameNumber(const QVariant& a, const QVariant& b) {
    const bool nullA = db::isNullValue(a), nullB = db::isNullValue(b);
    if (nullA || nullB) return nullA == nullB;
    return a.toLongLong() == b.toLongLong();
}

QString text(const QVariant& v) {
    return db::isNullValue(v) ? QString() : QString::number(v.toLongLong());
}

}  // namespace

// Wires the datasets, their hooks and the field checks. The lambdas capture this, so the object
// must stay where it was built while the datasets live, and data, transaction, prompter and random
// are held by reference and must outlive it.
EntryRules::EntryRules(TData& data, db::Transaction& transaction, ui::Prompter& prompter,
                       RandomSource& random)
    : tbIscritti(transaction),
      qArciere(transaction),
      qGara(transaction),
      m_data(data),
      m_transaction(transaction),
      m_prompter(prompter),
      m_random(random) {
    // The card and the competition together pick the entry; OpenExisting sets both parameters
    // before it opens the set.
    tbIscritti.setSelectSql(
        QStringList{QStringLiteral("select * from ISCRITTI"),
                    QStringLiteral("Where IS_TESSERA=:IS_TESSERA AND IS_IDGARA=:IDGARA")});
    // every column, written back keyed by the old id so that the card itself can change
    tbIscritti.setUpdateTable(QStringLiteral("ISCRITTI"), {QStringLiteral("IS_ID")});
    tbIscritti.setRefreshSql(QStringLiteral("select * from ISCRITTI where IS_ID = :IS_ID"));
    tbIscritti.setGenerator(QStringLiteral("IS_ID"), QStringLiteral("GEN_ISCRITTI_ID"));
    tbIscritti.addLookupField(QStringLiteral("L_CLASSE"), QStringLiteral("IS_CLASSE"),
                              &m_data.tbClassi, QStringLiteral("CL_COD"),
                              QStringLiteral("CL_CLASSE"), 30);
    tbIscritti.addLookupField(QStringLiteral("L_CATEG"), QStringLiteral("IS_CATEG"),
                              &m_data.tbCateg, QStringLiteral("CA_COD"), QStringLiteral("CA_CLASS"),
                              30);
    tbIscritti.onNewRecord = [this](ds::Dataset& d) { tbIscrittiNewRecord(d); };
    tbIscritti.beforeEdit = [this](ds::Dataset& d) { tbIscrittiBeforeEdit(d); };
    tbIscritti.beforePost = [this](ds::Dataset& d) { tbIscrittiBeforePost(d); };
    tbIscritti.afterPost = [this](ds::Dataset& d) { tbIscrittiAfterPost(d); };
    tbIscritti.afterCancel = [this](ds::Dataset& d) { tbIscrittiAfterCancel(d); };

    // Validation looks at the new card before it is accepted, while onChange fills in the class
    // and category that go with it.
    f("IS_TESSERA").validate = [this](const ds::Field&, const QVariant& v) {
        IS_TESSERAValidate(v);
    };
    f("IS_TESSERA").onChange = [this](ds::Field&) { IS_TESSERAChange(); };
    f("IS_CLASSE").code = true;
    f("IS_CATEG").code = true;
    // A blank class passes here, because an entry may be saved without one; requireCardAndCodes
    // asks for it once the entry is confirmed. The category below follows the same rule.
    f("IS_CLASSE").validate = [this](const ds::Field&, const QVariant& v) {
        const QString code = v.toString();
        if (!code.trimmed().isEmpty() && !m_data.ClassExists(code))
            throw ds::UserError(QStringLiteral("Classe inesistente!"));
    };
    f("IS_CATEG").validate = [this](const ds::Field&, const QVariant& v) {
        const QString code = v.toString();
        if (!code.trimmed().isEmpty() && !m_data.CategoryExists(code))
            throw ds::UserError(QStringLiteral("Categoria inesistente!"));
    };
    // Null passes, and so do -1 and 1 to MaxButt; 0 and -2 are refused. The bound is the general
    // one, not the number of butts of this competition.
    f("IS_PIAZZOLA").validate = [](const ds::Field&, const QVariant& v) {
        if (db::isNullValue(v)) return;
        const qint64 butt = v.toLongLong();
        if (butt != -1 && (butt < 1 || butt > MaxButt))
            throw ds::UserError(
                QStringLiteral("La piazzola deve essere -1 (nessuna) o un numero da 1 a %1")
                    .arg(MaxButt));
    };
    f("IS_AGGREGATO").validate = [this](const ds::Field&, const QVariant& v) {
        IS_AGGREGATOValidate(v);
    };

    qArciere.setSelectSql(QStringList{
        QStringLiteral("select AR_COGNOME||' '||AR_NOME AS NOME, AR_COMPAGNIA, AR_CS, AR_IS,"
                       "AR_LASTCLA,AR_TIPOTESS,AR_LASTCAT from ARCIERI"),
        QStringLiteral("WHERE AR_TESSERA=:IS_TESSERA")});
    // The archer query takes its card from the current entry, which is why it is opened after
    // tbIscritti and opened again when the card changes.
    qArciere.setMaster(&tbIscritti);
    qGara.setSelectSql(QStringList{
        QStringLiteral("select GA_USA_SPEC_1, GA_USA_SPEC_2, GA_USAFRECCE, GA_NOME_SPEC_1, "
                       "GA_NOME_SPEC_2"),
        QStringLiteral(" from GARE"), QStringLiteral("where GA_ID=:IDGARA")});
}

// The transaction is still used here, so it has to be alive when this object goes. An exception
// leaving a destructor would end the program, so a failed rollback is logged instead.
EntryRules::~EntryRules() {
    // a window closed after a refused save: what the group statements did goes with the entry
    try {
        undoGroupStatements();
    } catch (const std::exception& e) {
        qWarning("Annullamento delle modifiche al gruppo non riuscito: %s", e.what());
    }
}

// --- opening

std::optional<int> EntryRules::CheckPlacesForNewEntry(TData& data, ui::Prompter& prompter,
                                                      qint64 gara) {
    // The answer is the value for IS_INATTESA: 0 with a place free, 1 when the user accepts the
    // waiting list, and nothing when he declines and no entry should be started. No is the default
    // button.
    if (data.FreePlaces(gara) > 0) return 0;
    if (prompter.ask(QStringLiteral("Non ci sono più posti disponibili:\rSe si continua "
                                    "l'iscritto verrà inserito in lista d'attesa: Continuare?"),
                     kNoPlaces, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                     ui::Button::No) != ui::Button::Yes)
        return std::nullopt;
    return 1;
}

// The opening must come first: it sets EntryGara, which the new-record hook copies into the entry,
// and opens the empty set that the record is appended to.
void EntryRules::OpenNew(qint64 gara, int waiting) {
    OpenExisting(gara, 0);
    StartNewRecord(waiting);
    m_caption = QStringLiteral("Inserimento nuovo iscritto");
    // a new entry shows nobody paired to it
    m_linkedEntrants.clear();
    m_linkedCount = 0;
}

// Card 0 means a new entry. The steps depend on each other: the entry is opened before the archer
// that hangs on it, and the starting values are read after both.
void EntryRules::OpenExisting(qint64 gara, qint64 card) {
    EntryGara = gara;
    {
        db::Query q(m_transaction, QStringLiteral("SELECT GA_NUMPIAZZ FROM GARE WHERE GA_ID=:G"));
        q.setParam(QStringLiteral("G"), gara);
        // A competition with no number of butts gives 0 here, leaving "-1" as the sole choice;
        // with 3 butts the items are -1, 1, 2 and 3.
        const qint64 butts = q.scalar().toLongLong();
        m_buttItems = QStringList{QStringLiteral("-1")};
        for (qint64 i = 1; i <= butts; ++i) m_buttItems << QString::number(i);
    }
    qGara.setParam(QStringLiteral("IDGARA"), gara);
    qGara.open();

    // a new entry reads an empty set to add to: no entry has a null card
    tbIscritti.setParam(QStringLiteral("IS_TESSERA"), card != 0 ? QVariant(card) : QVariant());
    tbIscritti.setParam(QStringLiteral("IDGARA"), gara);
    tbIscritti.open();
    qArciere.open();
    // Kept apart from the field, which SyncWaitingPriority clears when the entry leaves the
    // waiting list, so that ticking it again brings the same number back.
    KeptPriority = f("IS_PRIORITA").asInteger();
    // 0 stands for an entry that followed nobody; bringFollowersAlong uses this to recognise a
    // head that is now joining another one.
    OldPairedCard = f("IS_AGGREGATO").asInteger();
    OldButt = f("IS_PIAZZOLA").value();
    WaitingAtStart = entry::isWaiting(tbIscritti);
    AbsentAtStart = entry::isAbsent(tbIscritti);
    m_caption = qArciere.field(QStringLiteral("NOME")).asString();

    m_linkedCount = m_data.ListLinkedEntrants(gara, card, &m_linkedEntrants, false, false, false);
    // The heading is put in after counting, so the list holds one string more than m_linkedCount:
    // 3 linked cards give 4 strings.
    if (m_linkedCount > 0)
        m_linkedEntrants.prepend(QStringLiteral("Elenco tessere degli arcieri collegati"));
    MayClose = true;
}

// The flag has to be set before append, because the new-record hook reads it while the record is
// being created.
void EntryRules::StartNewRecord(int waiting) {
    NewEntryWaiting = waiting;
    tbIscritti.append();
}

bool EntryRules::UsesArrows() const {
    return ticked(qGara.field(QStringLiteral("GA_USAFRECCE")));
}

// Guarded by isActive because the entry's fields mean something only once the set is open.
bool EntryRules::PriorityShown() const {
    return tbIscritti.isActive() && entry::isWaiting(tbIscritti);
}

// --- record hooks

void EntryRules::tbIscrittiNewRecord(ds::Dataset&) {
    f("IS_CONFERMATO").setValue(0);
    f("IS_IDGARA").setValue(EntryGara);
    f("IS_PAGATO").setValue(0);
    f("IS_INATTESA").setValue(NewEntryWaiting);
    f("IS_ORD").setValue(m_random.bounded(10000));
    f("IS_CAPOSQ").setValue(int(entry::Archer));
    f("IS_PIAZZOLA").setValue(entry::NoButt);
    f("IS_ASSENTE").setValue(0);
    WaitingAtStart = NewEntryWaiting == 1;
    AbsentAtStart = false;
    // the entry saved before ("Salva e Nuovo") keeps its own priority and pairing: a new one
    // draws its priority afresh and was nobody's head
    KeptPriority = 0;
    OldPairedCard = 0;
    OldButt = f("IS_PIAZZOLA").value();
    // Taken last, so the defaults above are part of the starting values. Taken earlier, an
    // untouched new entry would look modified and ArcherShown would try to post it.
    snapshot();
}

// Takes the starting state afresh for each edit, so a second edit in the same window is compared
// with the record as it stands now and not as it was first opened.
void EntryRules::tbIscrittiBeforeEdit(ds::Dataset&) {
    WaitingAtStart = entry::isWaiting(tbIscritti);
    OldButt = f("IS_PIAZZOLA").value();
    AbsentAtStart = entry::isAbsent(tbIscritti);
    snapshot();
}

// Does not return: the throw stops the post, and MayClose tells the window to stay open with the
// entry still to be corrected.
void EntryRules::refuse(const QString& message, const QString& caption) {
    m_prompter.show(message, caption, ui::Icon::Error);
    MayClose = false;
    throw ds::Abort();
}

// The order matters, since later rules work on values that earlier ones may have changed. The
// group statements come last, so a refusal by a rule leaves the other entrants' rows as they were.
void EntryRules::tbIscrittiBeforePost(ds::Dataset& d) {
    // what an earlier, failed save of the group did is done again below, or not at all
    undoGroupStatements();
    m_group = GroupChange();

    const bool inserting = d.state() == ds::State::Insert;
    // the head the chosen one follows, read before any rule below changes the pairing
    ds::Field& paired = f("IS_AGGREGATO");
    const qint64 head = paired.isNull() ? 0 : m_data.GetPairedCard(EntryGara, paired.asInteger());

    // Has to precede followTopHead: if 100 picks 101, who follows 100, that step would otherwise
    // replace 101 by 100 and pair the entrant with himself.
    refuseSelfPairing(head);
    keepReceiptedPayment(inserting);
    settleExclusiveStates();
    // May put the entry on the waiting list, so the priority is checked after it.
    keepWithinPlaces(inserting);
    requirePriorityWhenWaiting();
    // Must come before bringFollowersAlong, which hands the followers the head found in the field:
    // if 100 picks 200 and 200 follows 300, the followers of 100 need 300.
    followTopHead(head);
    requireCardAndCodes();
    const qint64 card = f("IS_TESSERA").asInteger();
    const qint64 gara = f("IS_IDGARA").asInteger();
    bringFollowersAlong(gara, card);
    moveGroupWithButt(inserting, gara, card);
    requireAllScoresOrNone();

    // Runs once the rules have passed and before the group is touched; a throw from it stops the
    // save with no group statement done.
    if (beforeWrite) beforeWrite();
    RunGroupStatements();
}

// An entry a receipt lists keeps the payment the receipt stands for.
void EntryRules::keepReceiptedPayment(bool inserting) {
    ds::Field& paid = f("IS_PAGATO");
    // Concerns just a payment going from 1 to something else on a stored entry; new entries and
    // payments still ticked pass at once. The receipt number and card then decide whether a
    // refusal text comes back.
    if (inserting || paid.oldValue().toInt() != 1 || paid.asInteger() == 1) return;
    if (const QString kept =
            fees::paymentKeptRefusal(f("IS_RICEVUTA").value(), f("IS_TESSERA").value());
        !kept.isEmpty()) {
        m_prompter.show(kept, QStringLiteral("Errore"), ui::Icon::Error);
        MayClose = false;
        throw ds::Abort();
    }
}

// A group is one level deep and never a ring: nobody follows himself, directly or through one
// of his own followers.
void EntryRules::refuseSelfPairing(qint64 P) {
    // P is the head that the chosen entrant follows, 0 when there is none or nobody was chosen.
    ds::Field& paired = f("IS_AGGREGATO");
    const qint64 own = f("IS_TESSERA").asInteger();
    if (!paired.isNull() && (paired.asInteger() == own || P == own)) {
        m_prompter.show(QString::fromUtf8("Un arciere non può essere accoppiato a se stesso né a "
                                          "un arciere accoppiato a lui"),
                        QStringLiteral("Errore"), ui::Icon::Error);
        MayClose = false;
        throw ds::Abort();
    }
}

// Absent, confirmed and waiting exclude each other.
void EntryRules::settleExclusiveStates() {
    // Two outcomes: absent together with waiting stops the save, while a confirmation on an absent
    // or waiting entry is taken off and the save goes on. An absent and confirmed entry therefore
    // gets the first warning and then the second, and is saved unconfirmed.
    if (entry::isAbsent(tbIscritti) &&
        (entry::isConfirmed(tbIscritti) || entry::isWaiting(tbIscritti)))
        m_prompter.show(QStringLiteral("Un arciere assente non può essere nè confermato nè in "
                                       "lista di attesa!"),
                        QStringLiteral("CStati incompatibili"), ui::Icon::Warning);
    if (entry::isAbsent(tbIscritti) && entry::isWaiting(tbIscritti)) {
        m_prompter.show(
            QStringLiteral("Non è possibile mettere un arciere assente in lista d'attesa"),
            QStringLiteral("Errore"), ui::Icon::Error);
        MayClose = false;
        throw ds::Abort();
    }
    if ((entry::isWaiting(tbIscritti) || entry::isAbsent(tbIscritti)) &&
        entry::isConfirmed(tbIscritti)) {
        f("IS_CONFERMATO").setValue(0);
        m_prompter.show(QStringLiteral("Non è possibile confermare la presenza di un arciere in "
                                       "lista d'attesa o assente!"),
                        kAttention, ui::Icon::Error);
    }
}

// An entry that held a place when the edit began counts it as free.
void EntryRules::keepWithinPlaces(bool inserting) {
    const bool needsNewPlace = inserting || AbsentAtStart || WaitingAtStart;
    const qint64 free = m_data.FreePlaces(EntryGara);
    // A new, absent or waiting entry holds no place yet and needs one free. An entry already
    // holding one is counted in the total, so 0 free places is enough for it, and it fails only
    // when the competition is overbooked, as with -1.
    const bool HasFreePlace = needsNewPlace ? free >= 1 : free >= 0;
    if (!HasFreePlace) {
        // The entry goes back to the state it began in and the save continues; an entry that began
        // as neither absent nor waiting goes to the waiting list.
        if (AbsentAtStart) {
            m_prompter.show(QStringLiteral("Non ci sono più posti disponibili:\rL'iscritto rimane "
                                           "nello stato \"assente\""),
                            kNoPlaces, ui::Icon::Warning);
            f("IS_ASSENTE").setValue(1);
            f("IS_INATTESA").setValue(0);
        } else if (WaitingAtStart) {
            m_prompter.show(QStringLiteral("Non ci sono più posti disponibili:\rL'iscritto rimane "
                                           "nello stato \"in attesa\""),
                            kNoPlaces, ui::Icon::Warning);
            f("IS_ASSENTE").setValue(0);
            f("IS_INATTESA").setValue(1);
        } else {
            m_prompter.show(QStringLiteral("Non ci sono più posti disponibili:\rL'iscritto è "
                                           "stato messo in lista d'attesa"),
                            kNoPlaces, ui::Icon::Warning);
            f("IS_INATTESA").setValue(1);
        }
    }
}

// A waiting entry needs its place in the queue.
void EntryRules::requirePriorityWhenWaiting() {
    if (f("IS_PRIORITA").isNull() && entry::isWaiting(tbIscritti)) {
        m_prompter.show(
            QStringLiteral("Se l'iscritto è in attesa è necessario specificare una priorità"),
            kNeeded, ui::Icon::Error);
        // The priority field is brought into view before it gets the focus. Both callbacks are
        // optional.
        if (showPriority) showPriority();
        if (focusField) focusField(QStringLiteral("IS_PRIORITA"));
        MayClose = false;
        throw ds::Abort();
    }
}

// Groups stay one level deep: a follower's follower follows the top head.
void EntryRules::followTopHead(qint64 P) {
    // P was read before the rules ran; 0 means the chosen entrant follows nobody and the pairing
    // stays as picked.
    ds::Field& paired = f("IS_AGGREGATO");
    if (P != 0) {
        paired.setValue(P);
        m_prompter.show(QStringLiteral("L'arciere selezionato risulta a sua volta aggregato "
                                       "all'arciere %1\rIl numero di tessera è stato aggiornato "
                                       "automaticamente")
                            .arg(P),
                        kAttention, ui::Icon::Information);
    }
}

// What must be there: the card, and class and category before a confirmation.
void EntryRules::requireCardAndCodes() {
    if (f("IS_TESSERA").isNull()) {
        m_prompter.show(QStringLiteral("Specificare il numero di tessera!"), kNeeded,
                        ui::Icon::Error);
        if (focusField) focusField(QStringLiteral("IS_TESSERA"));
        MayClose = false;
        throw ds::Abort();
    }
    // Category and class are demanded for a confirmed entry; an unconfirmed one may be saved
    // without them.
    if (entry::isConfirmed(tbIscritti) && (blank(f("IS_CATEG")) || blank(f("IS_CLASSE"))))
        refuse(QStringLiteral("Prima di confermare l'arciere è necessario specificare Classe e "
                              "Categoria"),
               kNeeded);
}

// A head that joins another head brings his followers along.
void EntryRules::bringFollowersAlong(qint64 gara, qint64 card) {
    ds::Field& paired = f("IS_AGGREGATO");
    // Applies when the entry followed nobody at the start and follows someone now. With 101 and
    // 102 following 100, pairing 100 to 200 records 200 here, and RunGroupStatements moves both to
    // it.
    if (!paired.isNull() && paired.asInteger() != 0 && OldPairedCard == 0) {
        QStringList followers;
        if (m_data.ListLinkedEntrants(gara, card, &followers, false, false, false) > 0)
            m_group.repointTo = paired.asInteger();
    }
}

// A butt change, for the entrant's group.
void EntryRules::moveGroupWithButt(bool inserting, qint64 gara, qint64 card) {
    ds::Field& paired = f("IS_AGGREGATO");
    ds::Field& butt = f("IS_PIAZZOLA");
    // A new entry has no earlier butt and is passed over. Butts are compared by number, so typing
    // the same one again asks nothing.
    if (!inserting && !sameNumber(butt.value(), OldButt)) {
        // The entrant is a follower: he can be moved alone, but the group moves through its head,
        // whose card the question names. Answering No puts the old butt back.
        if (!paired.isNull()) {
            const QString head = QString::number(paired.asInteger());
            const QString question =
                IsHeadPresent(gara, paired.asInteger())
                    ? QStringLiteral(
                          "L'arciere risulta appartenente ad un gruppo: spostarlo "
                          "comunque?\rPer spostare tutto il gruppo spostare il "
                          "capogruppo (tessera %1)")
                          .arg(head)
                    : QStringLiteral(
                          "L'arciere risulta appartenente ad un gruppo ma il "
                          "capogruppo (tessera %1) risulta assente. Spostarlo "
                          "comunque?")
                          .arg(head);
            if (m_prompter.ask(LeaveGroup, question, QStringLiteral("Cambio piazzola"), ui::Icon::Warning,
                               ui::Button::Yes | ui::Button::No, ui::Button::No) == ui::Button::No)
                butt.setValue(OldButt);
        }
        QStringList cards;
        const int n = m_data.ListLinkedEntrants(gara, card, &cards, false, true, false);
        // where they are as the question is put: a follower moved elsewhere while it is open
        // is not pulled back without a word
        const QHash<qint64, QVariant> wasOn =
            n > 0 ? ButtsOf(gara, cards) : QHash<qint64, QVariant>();
        if (n > 0) {
            QString question = n == 1 ? QStringLiteral(
                                            "All'arciere risulta accoppiato l'iscritto con tessera "
                                            "%1: spostare anche l'iscritto accoppiato?")
                                            .arg(cards.first())
                                      : QStringLiteral(
                                            "All'arciere risultano accoppiati %1 altri iscritti: "
                                            "spostare anche gli iscritti accoppiati?")
                                            .arg(n);
            question += QStringLiteral(
                "\rRispondendo Si verranno spostati tutti gli iscritti.\rRispondendo No verrà "
                "spostato solo l'iscritto corrente e non i suoi accoppiati.\rRispondendo Annulla "
                "non verrà spostato nessuno");
            const ui::Button answer = m_prompter.ask(
                MoveFollowers, question, QStringLiteral("Cambio di piazzola"), ui::Icon::Warning,
                ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Button::Yes);
            // Cancel restores the entrant's own butt, No keeps his new butt and leaves the
            // followers, and Yes records the followers for RunGroupStatements. Nothing is written
            // to their rows here.
            if (answer == ui::Button::Cancel) {
                butt.setValue(OldButt);
            } else if (answer == ui::Button::Yes) {
                for (const QString& c : cards) m_group.moveCards << c.toLongLong();
                m_group.wasOn = wasOn;
                m_group.butt = butt.value();
            }
        }
    }
}

// The scores are all there or none is.
void EntryRules::requireAllScoresOrNone() {
    // IS_BERSAGLI is needed for a complete set just when the competition uses arrows. Without
    // arrows, the other three filled and this one null is accepted, but this one filled alone is
    // still refused, since it breaks "none".
    const bool none = f("IS_PUNTI").isNull() && f("IS_SPOT").isNull() && f("IS_SUPER").isNull() &&
                      f("IS_BERSAGLI").isNull();
    const bool all = !f("IS_PUNTI").isNull() && !f("IS_SPOT").isNull() && !f("IS_SUPER").isNull() &&
                     (!f("IS_BERSAGLI").isNull() || !UsesArrows());
    if (!none && !all) refuse(QStringLiteral("Compilare tutti i punteggi!"), kNeeded);
}

// Reached once the entry itself is written: the group's changes can now stay, so their savepoint
// is released without rolling back. They remain part of the open transaction until it is
// committed.
void EntryRules::tbIscrittiAfterPost(ds::Dataset& d) {
    if (m_groupSavepoint) {
        db::Query(m_transaction, QStringLiteral("RELEASE SAVEPOINT ENTRY_GROUP ONLY")).exec();
        m_groupSavepoint = false;
    }
    // The entrant now follows that head, so a further save in the same window does not treat him
    // as a head joining a group again.
    if (m_group.repointTo) OldPairedCard = *m_group.repointTo;
    m_group = GroupChange();
    m_data.RenumberPriorities(TData::PriorityOf::Entries, EntryGara,
                              d.field(QStringLiteral("IS_ID")).asInteger(),
                              d.field(QStringLiteral("IS_PRIORITA")).asInteger(), m_transaction);
    // the renumbering may have changed the entry's own priority: show, and later compare
    // against, what is stored
    d.refreshRecord();
}

// Cancelling also takes back what a failed save had already done to the followers.
void EntryRules::tbIscrittiAfterCancel(ds::Dataset&) {
    undoGroupStatements();
    m_group = GroupChange();
}

// --- group statements

bool EntryRules::IsHeadPresent(qint64 gara, qint64 head) {
    // A head with no entry in this competition counts as not present, like one marked absent; a
    // null mark reads as 0 and counts as present.
    db::Query q(m_transaction, QStringLiteral("SELECT IS_ASSENTE FROM ISCRITTI WHERE "
                                              "IS_IDGARA=:G AND IS_TESSERA=:T"));
    q.setParam(QStringLiteral("G"), gara);
    q.setParam(QStringLiteral("T"), head);
    q.open();
    const bool present = !q.eof() && q.value(0).toLongLong() == 0;
    q.close();
    return present;
}

// Gives the butt of each card, keyed by card number, with one prepared query run again for every
// card.
QHash<qint64, QVariant> EntryRules::ButtsOf(qint64 gara, const QStringList& cards) {
    db::Query q(m_transaction, QStringLiteral("SELECT IS_PIAZZOLA FROM ISCRITTI WHERE "
                                              "IS_IDGARA=:G AND IS_TESSERA=:T"));
    QHash<qint64, QVariant> butts;
    for (const QString& c : cards) {
        q.setParam(QStringLiteral("G"), gara);
        q.setParam(QStringLiteral("T"), c.toLongLong());
        butts.insert(c.toLongLong(), q.scalar());
    }
    return butts;
}

void EntryRules::RunGroupStatements() {
    // Without group changes there is no savepoint, and the flag stays false for the hooks that
    // follow.
    if (!m_group.repointTo && m_group.moveCards.isEmpty()) return;
    db::Query(m_transaction, QStringLiteral("SAVEPOINT ENTRY_GROUP")).exec();
    // Set as soon as the savepoint exists, so that a failure in any statement below can still be
    // undone later.
    m_groupSavepoint = true;
    const qint64 card = f("IS_TESSERA").asInteger();
    const qint64 gara = f("IS_IDGARA").asInteger();
    if (m_group.repointTo) {
        // RepointPairedEntrants: every follower, absent ones included, to the new head
        db::Query q(m_transaction, QStringLiteral("UPDATE ISCRITTI SET IS_AGGREGATO=:A WHERE "
                                                  "IS_IDGARA=:G AND IS_AGGREGATO=:T"));
        q.setParam(QStringLiteral("A"), *m_group.repointTo);
        q.setParam(QStringLiteral("G"), gara);
        q.setParam(QStringLiteral("T"), card);
        q.exec();
    }
    // IS NOT DISTINCT FROM also matches null with null, so a follower who had no butt value is
    // found. If 101 was on butt 4 and is now on 6, no row matches, exec gives 0 and the whole
    // group change is rolled back, including followers already moved.
    if (!m_group.moveCards.isEmpty()) {
        // MovePairedEntrants: the present followers listed in the question, by card, each only
        // from the butt he was on when the question was asked
        db::Query q(m_transaction, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=:P WHERE "
                                                  "IS_IDGARA=:G AND IS_TESSERA=:T AND "
                                                  "IS_PIAZZOLA IS NOT DISTINCT FROM :WAS"));
        for (qint64 follower : m_group.moveCards) {
            q.setParam(QStringLiteral("P"), m_group.butt);
            q.setParam(QStringLiteral("G"), EntryGara);
            q.setParam(QStringLiteral("T"), follower);
            q.setParam(QStringLiteral("WAS"), m_group.wasOn.value(follower));
            if (q.exec() != 1) {
                undoGroupStatements();
                throw ds::UserError(
                    QStringLiteral("L'iscritto accoppiato con tessera %1 è stato spostato o "
                                   "modificato in un'altra finestra o su un altro computer: "
                                   "nessuno è stato spostato. Rileggere i dati e ripetere lo "
                                   "spostamento.")
                        .arg(follower));
            }
        }
    }
}

void EntryRules::undoGroupStatements() {
    if (!m_groupSavepoint) return;
    // Cleared before the statements run, so a failure here is not tried again by the next caller.
    // Rolling back to a savepoint leaves it in place, hence the release after it.
    m_groupSavepoint = false;
    if (!m_transaction.isActive()) return;  // ended meanwhile: nothing of it is left to undo
    db::Query(m_transaction, QStringLiteral("ROLLBACK TO SAVEPOINT ENTRY_GROUP")).exec();
    db::Query(m_transaction, QStringLiteral("RELEASE SAVEPOINT ENTRY_GROUP ONLY")).exec();
}

// --- field checks

void EntryRules::IS_TESSERAValidate(const QVariant& card) {
    // An empty card is let through while typing; the before-post rules demand one.
    if (db::isNullValue(card)) return;
    const QString cardText = text(card);
    // An unknown card is accepted only if the user agrees and createArcher is set and answers
    // true; otherwise the change is dropped. A freshly created archer then goes through the same
    // check for a double entry.
    if (!m_data.ArcherExists(cardText)) {
        if (m_prompter.ask(QStringLiteral("In numero di tessera indicato non esiste: Inserire un "
                                          "nuovo arciere nel database?"),
                           QStringLiteral("Aggiornamento database"), ui::Icon::Question,
                           ui::Button::Yes | ui::Button::No, ui::Button::Yes) != ui::Button::Yes ||
            !createArcher || !createArcher(card.toLongLong())) {
            MayClose = false;
            throw ds::Abort();
        }
    }
    if (m_data.EntrantExists(cardText, QString::number(EntryGara)))
        throw ds::UserError(
            QStringLiteral("L'arciere specificato risulta già iscritto:\rPremere 'Esc' per "
                           "annullare o indicare un n° di tessera diverso"));
}

// The archer is read again for the new card, and his last class and category replace those in the
// entry. A blank one leaves the field as it was.
void EntryRules::IS_TESSERAChange() {
    qArciere.open();
    const QString lastClass = qArciere.field(QStringLiteral("AR_LASTCLA")).asString();
    if (!lastClass.trimmed().isEmpty()) f("IS_CLASSE").setValue(lastClass);
    const QString lastCategory = qArciere.field(QStringLiteral("AR_LASTCAT")).asString();
    if (!lastCategory.trimmed().isEmpty()) f("IS_CATEG").setValue(lastCategory);
}

// An archer unknown to the database is refused, but one not yet entered in this competition just
// raises a warning, so a pairing can be made before the other's entry.
void EntryRules::IS_AGGREGATOValidate(const QVariant& card) {
    if (db::isNullValue(card)) return;
    const QString cardText = text(card);
    if (!m_data.ArcherExists(cardText))
        throw ds::UserError(QStringLiteral("Numero di tessera inesistente!"));
    if (!m_data.EntrantExists(cardText, QString::number(EntryGara)))
        m_prompter.show(
            QStringLiteral("L'arciere specificato non risulta ancora iscritto alla gara!"),
            kAttention, ui::Icon::Warning);
}

// --- the controls' rules

bool EntryRules::SyncWaitingPriority() {
    // While editing, a waiting entry gets its kept priority, or the next one in the queue if it
    // has none, and a non-waiting entry loses it. With priority 4, unticking and ticking again
    // gives 4 back. Outside an edit nothing is written and the state is just reported.
    const bool waiting = entry::isWaiting(tbIscritti);
    if (tbIscritti.isEditing()) {
        if (waiting) {
            if (KeptPriority == 0)
                KeptPriority =
                    m_data.NextPriority(TData::PriorityOf::Entries, EntryGara, m_transaction);
            f("IS_PRIORITA").setValue(KeptPriority);
        } else {
            f("IS_PRIORITA").clear();
        }
    }
    return waiting;
}

// 0 means nothing was chosen. The record must be in edit before the field can be set.
void EntryRules::PickCard(qint64 selected) {
    if (selected == 0) return;
    tbIscritti.edit();
    f("IS_TESSERA").setValue(selected);
}

void EntryRules::PickPairedCard(qint64 selected) {
    if (selected == 0) return;
    tbIscritti.edit();
    f("IS_AGGREGATO").setValue(selected);
}

// Returns the number without writing it to the field, leaving that to the caller. No value comes
// back when a card is already there and the user keeps it.
std::optional<qint64> EntryRules::ProvisionalCard() {
    if (!f("IS_TESSERA").isNull() &&
        m_prompter.ask(QStringLiteral("E' già presente un numero di tessera: si vuole inserire "
                                      "con un numero provvisorio?"),
                       kAttention, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                       ui::Button::No) != ui::Button::Yes)
        return std::nullopt;
    tbIscritti.edit();
    if (focusField) focusField(QStringLiteral("IS_TESSERA"));
    return m_data.NextProvisionalCard();
}

// A pending edit is settled before the record is read again: changes are posted through all the
// rules, an untouched edit is cancelled. A refused post throws, and neither the entry nor the
// archer is reread.
void EntryRules::ArcherShown() {
    if (tbIscritti.isEditing()) {
        if (Modified())
            tbIscritti.post();
        else
            tbIscritti.cancel();
    }
    tbIscritti.refreshRecord();
    qArciere.open();
}

bool EntryRules::SaveAndNew() {
    // Reset because an earlier refusal may have left it false; the rules clear it again if this
    // save is refused.
    MayClose = true;
    if (tbIscritti.isEditing()) {
        tbIscritti.post();
        m_transaction.commitRetaining();
    }
    // Asked after the save, so the entry just stored is counted. If it took the last place, the
    // next one is offered the waiting list. A false answer means no new entry was started, not
    // that the save failed.
    const std::optional<int> waiting = CheckPlacesForNewEntry(m_data, m_prompter, EntryGara);
    if (!waiting) return false;
    StartNewRecord(*waiting);
    if (focusField) focusField(QStringLiteral("IS_TESSERA"));
    return true;
}

// --- what was changed

QVariantList EntryRules::values() const {
    QVariantList out;
    // Lookup fields such as L_CLASSE are left out: their text follows from the codes and is not
    // something the user changed.
    for (const ds::Field* field : tbIscritti.fields())
        if (field->kind() == ds::FieldKind::Data) out << field->value();
    return out;
}

void EntryRules::snapshot() {
    m_startValues = values();
}

// Compares by position with the snapshot, so a value changed and then put back counts as
// unmodified. Null against 0 or an empty text counts as a change.
bool EntryRules::Modified() const {
    const QVariantList now = values();
    if (now.size() != m_startValues.size()) return true;
    for (int i = 0; i < now.size(); ++i) {
        const bool nullA = db::isNullValue(now[i]), nullB = db::isNullValue(m_startValues[i]);
        if (nullA != nullB || (!nullA && now[i] != m_startValues[i])) return true;
    }
    return false;
}

}  // namespace competition
