#include "ReservationRules.h"

#include <QVector>
#include <utility>

#include "core/Data.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Win1252.h"

namespace competition {

namespace {

constexpr int kCodeWidth = 6;  // PRENOTAZIONI.PR_SIGLA, COMPAGNIE.CO_SIGLA

const QString kCompany = QStringLiteral("PR_SIGLA");
const QString kQuantity = QStringLiteral("PR_QTA");
const QString kWaiting = QStringLiteral("PR_INATTESA");
const QString kPriority = QStringLiteral("PR_PRIORITA");

bool blank(const ds::Field& field) {
    return field.isNull() || field.asString().trimmed().isEmpty();
}

// Only a reservation whose flag is exactly 0 holds places: that is how the free places are
// counted, so a flag left empty holds none either.
bool holdsPlaces(const ds::Field& waiting) {
    return !waiting.isNull() && waiting.asInteger() == 0;
}

void runSavepoint(db::Transaction& transaction, const QString& statement) {
    db::Query(transaction, statement).exec();
}

}  // namespace

ReservationRules::ReservationRules(TData& data, db::Transaction& transaction,
                                   ui::Prompter& prompter)
    : tbPrenot(transaction),
      qCompagnia(transaction),
      m_data(data),
      m_transaction(transaction),
      m_prompter(prompter) {
    tbPrenot.setSelectSql(QStringLiteral("select * from PRENOTAZIONI WHERE PR_ID=:IDPREN"));
    tbPrenot.setUpdateTable(QStringLiteral("PRENOTAZIONI"), {QStringLiteral("PR_ID")});
    tbPrenot.setRefreshSql(QStringLiteral("select * from PRENOTAZIONI where PR_ID = :PR_ID"));
    tbPrenot.setGenerator(QStringLiteral("PR_ID"), QStringLiteral("GEN_PRENOTAZIONI_ID"));
    tbPrenot.beforePost = [this](ds::Dataset& d) { tbPrenotBeforePost(d); };
    ds::Field& company = tbPrenot.field(kCompany);
    company.code = true;
    company.validate = [this](const ds::Field&, const QVariant& code) { validateCompany(code); };
    company.onChange = [this](ds::Field&) { showCompany(); };

    qCompagnia.setSelectSql(QStringLiteral("select CO_DESCRI from COMPAGNIE WHERE CO_SIGLA=:S"));
}

void ReservationRules::open(qint64 competition, qint64 reservation) {
    m_gara = competition;
    m_new = reservation <= 0;
    tbPrenot.setParam(QStringLiteral("IDPREN"), m_new ? QVariant() : QVariant(reservation));
    tbPrenot.open();
    // Editing an empty set would start a new record of no competition: a reservation deleted
    // meanwhile (from another computer) is said plainly instead.
    if (!m_new && tbPrenot.isEmpty())
        throw ds::UserError(QStringLiteral("La prenotazione non esiste più: è stata eliminata"));
    m_heldPlaces =
        !m_new && holdsPlaces(tbPrenot.field(kWaiting)) ? tbPrenot.field(kQuantity).asInteger() : 0;
    // Read before a new record is started, so that a competition without places does not use
    // up a reservation number.
    m_maxReservable = m_data.FreePlaces(m_gara) + m_heldPlaces;
    if (m_new) {
        const qint64 priority =
            m_data.NextPriority(TData::PriorityOf::Reservations, m_gara, m_transaction);
        tbPrenot.append();
        tbPrenot.field(QStringLiteral("PR_GARA")).setValue(m_gara);
        tbPrenot.field(kWaiting).setValue(0);
        tbPrenot.field(kPriority).setValue(priority);
    } else {
        tbPrenot.edit();
    }
    showCompany();
}

void ReservationRules::validateCompany(const QVariant& code) {
    // an emptied code is left to the save, which asks for one
    const QString text = db::isNullValue(code) ? QString() : code.toString();
    if (text.trimmed().isEmpty()) return;
    QString name;
    if (!m_data.FindCompany(text, name))
        throw ds::UserError(QStringLiteral("La compagnia specificata non esiste"));
}

void ReservationRules::showCompany() {
    const QString code = tbPrenot.field(kCompany).asString();
    // a code longer than the column names no company, and the engine would refuse to compare it
    const bool fits = !code.isEmpty() && db::toWin1252(code).size() <= kCodeWidth;
    qCompagnia.setParam(QStringLiteral("S"), fits ? QVariant(code) : QVariant());
    qCompagnia.open();
}

void ReservationRules::SearchCompany(const std::function<QString()>& choose) {
    const QString code = choose ? choose() : QString();
    if (code.isEmpty()) return;
    tbPrenot.edit();
    tbPrenot.field(kCompany).setValue(code);
}

void ReservationRules::tbPrenotBeforePost(ds::Dataset& record) {
    if (blank(record.field(kCompany)))
        refuse(QStringLiteral("Specificare la compagnia"), ui::Icon::Warning, kCompany);
    const ds::Field& quantity = record.field(kQuantity);
    if (quantity.isNull() || quantity.asInteger() <= 0)
        refuse(QStringLiteral("Specificare una quantità maggiore di 0"), ui::Icon::Warning,
               kQuantity);
    // a waiting reservation holds no places: it needs neither room nor a priority
    if (record.field(kWaiting).asInteger() != 0) return;
    const qint64 available = m_data.FreePlaces(m_gara) + (m_new ? 0 : m_heldPlaces);
    if (available < quantity.asInteger())
        refuse(QStringLiteral("Non è possibile prenotare più posti di quelli disponibili:\r") +
                   (available > 0 ? QStringLiteral("Prenotare l'eccedenza mettendola in lista di "
                                                   "attesa")
                                  : QStringLiteral("Inserirli in lista di attesa")),
               ui::Icon::Error, kQuantity);
    if (record.field(kPriority).isNull())
        refuse(QStringLiteral("Bisogna specificare una priorità"), ui::Icon::Warning, kPriority);
}

void ReservationRules::save() {
    const bool inserting = tbPrenot.state() == ds::State::Insert;
    QVector<std::pair<QString, QVariant>> typed;
    for (const ds::Field* f : tbPrenot.fields())
        if (f->kind() == ds::FieldKind::Data) typed.append({f->name(), f->value()});

    // The record, the others' priorities and the commit go together: a failure after the
    // record was written takes it back, so that "Cancel" leaves nothing behind in a
    // transaction that is the competition window's as well.
    runSavepoint(m_transaction, QStringLiteral("SAVEPOINT RESERVATION_SAVE"));
    try {
        tbPrenot.post();
        m_data.RenumberPriorities(TData::PriorityOf::Reservations, m_gara,
                                  tbPrenot.field(QStringLiteral("PR_ID")).asInteger(),
                                  tbPrenot.field(kPriority).asInteger(), m_transaction);
        m_transaction.commitRetaining();
    } catch (...) {
        try {
            runSavepoint(m_transaction, QStringLiteral("ROLLBACK TO SAVEPOINT RESERVATION_SAVE"));
        } catch (const db::Error& e) {
            // the first failure is the one to report
            qWarning("Annullamento della prenotazione non riuscito: %s", e.what());
        }
        if (!tbPrenot.isEditing()) {
            // written, then taken back: the record goes back to editing with what was typed
            tbPrenot.refreshRecord();
            if (inserting)
                tbPrenot.append();
            else
                tbPrenot.edit();
            for (const auto& [name, value] : typed) tbPrenot.field(name).setValue(value);
        }
        throw;
    }
}

bool ReservationRules::SaveAndClose() {
    if (!tbPrenot.isEditing()) return true;
    const QString caption = QStringLiteral("Errore");
    try {
        save();
        return true;
    } catch (const ds::Abort&) {
        return false;  // a rule said why
    } catch (const ds::UserError& e) {
        m_prompter.show(e.message(), caption, ui::Icon::Error);
    } catch (const db::Error& e) {
        // Only a refused key is the same company twice; anything else is said as it is.
        if (e.isKeyViolation()) {
            m_prompter.show(
                QStringLiteral("Impossibile prenotare più volte per la stessa compagina"), caption,
                ui::Icon::Error);
            if (focusField) focusField(kCompany);
        } else {
            m_prompter.showWithDetails(
                QStringLiteral("Si è verificato un errore inaspettato:\r") + e.sentence(), caption,
                ui::Icon::Error, e.details());
        }
    } catch (const std::exception& e) {
        m_prompter.show(QStringLiteral("Si è verificato un errore inaspettato:\rstd::exception ") +
                            QString::fromLocal8Bit(e.what()),
                        caption, ui::Icon::Error);
    }
    return false;
}

void ReservationRules::Discard() {
    tbPrenot.cancel();
}

void ReservationRules::refuse(const QString& message, ui::Icon icon, const QString& field) {
    m_prompter.show(message, QStringLiteral("Attenzione"), icon);
    if (focusField) focusField(field);
    throw ds::Abort();
}

}  // namespace competition
