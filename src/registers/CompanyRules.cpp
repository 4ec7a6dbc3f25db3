/*
 * Edits one row of COMPAGNIE through tbComp. open() binds the code and opens the set, appending a
 * row when the company is new. Every post first goes through tbCompBeforePost, and after it the
 * select parameter follows the saved code. saveGuarded wraps the caller's save, so that a
 * duplicate code ends in refuse() just like a missing field: message, focus, then ds::Abort.
 */
#include "CompanyRules.h"

#include "core/Data.h"
#include "platform/db/Error.h"
#include "platform/db/Win1252.h"

namespace {

constexpr int kCodeWidth = 6;  // COMPAGNIE.CO_SIGLA

const QString kCode = QStringLiteral("CO_SIGLA");
const QString kName = QStringLiteral("CO_DESCRI");

// A value of spaces only counts as missing, the same as null.
bool blank(const ds::Field& field) {
    return field.isNull() || field.asString().trimmed().isEmpty();
}

}  // namespace

CompanyRules::CompanyRules(TData& data, ui::Prompter& prompter)
    : trComp(data.dbTrivola, db::TxMode::ReadCommitted), tbComp(trComp), m_prompter(prompter) {
    tbComp.setSelectSql(QStringLiteral("select * from COMPAGNIE WHERE CO_SIGLA=:SIGLA"));
    tbComp.setUpdateTable(QStringLiteral("COMPAGNIE"), {kCode});
    tbComp.field(kCode).code = true;
    tbComp.setRefreshSql(QStringLiteral("select * from COMPAGNIE where CO_SIGLA = :CO_SIGLA"));
    tbComp.onNewRecord = [this](ds::Dataset& d) { tbCompNewRecord(d); };
    tbComp.beforePost = [this](ds::Dataset& d) { tbCompBeforePost(d); };
    // the record is read again by the code it was saved with
    tbComp.afterPost = [](ds::Dataset& d) {
        d.setParam(QStringLiteral("SIGLA"), d.field(kCode).value());
    };
}

// Reads the old value, so a code being retyped but not yet posted does not change the answer.
// While inserting, or with no current row, it falls back to the code given to open(), which is
// empty for a new company.
QString CompanyRules::ShownCode() const {
    if (tbComp.isActive() && tbComp.recNo() >= 0 && tbComp.state() != ds::State::Insert)
        return tbComp.field(kCode).oldValue().toString();
    return m_shownCode;
}

void CompanyRules::open(bool newRecord, const QString& code) {
    m_new = newRecord;
    m_shownCode = newRecord ? QString() : code;
    // A code longer than the column names no company; the engine would refuse to compare it.
    const bool fits = !newRecord && db::toWin1252(code).size() <= kCodeWidth;
    // A null parameter matches no row, since SQL equality with NULL is never true: a 7-byte code,
    // or a new company, opens an empty set.
    tbComp.setParam(QStringLiteral("SIGLA"), fits ? QVariant(code) : QVariant());
    tbComp.open();
    if (!newRecord) return;
    tbComp.append();
    if (!code.isEmpty()) tbComp.field(kCode).setValue(code);
}

QString CompanyRules::caption() const {
    if (m_new) return QStringLiteral("Inserimento nuova compagnia");
    return tbComp.isActive() ? tbComp.field(kCode).asString() : QString();
}

void CompanyRules::tbCompNewRecord(ds::Dataset& record) {
    record.field(QStringLiteral("CO_CORSI")).setValue(0);
}

void CompanyRules::tbCompBeforePost(ds::Dataset& record) {
    // refuse() throws, so when both fields are blank only the code is reported.
    if (blank(record.field(kCode)))
        refuse(QStringLiteral("Indicare il codice della compagnia"), kCode);
    if (blank(record.field(kName)))
        refuse(QStringLiteral("Indicare la denominazione della compagnia"), kName);
    record.field(QStringLiteral("CO_MODIF")).setValue(1);
}

void CompanyRules::saveGuarded(const std::function<void()>& save) {
    try {
        save();
    } catch (const db::Error& error) {
        // Other database errors go on to the caller unchanged.
        if (!error.isKeyViolation()) throw;
        refuse(QStringLiteral("Esiste già una compagnia con la sigla %1:\rindicarne un'altra")
                   .arg(tbComp.field(kCode).asString()),
               kCode);
    }
}

CompanyRules::CloseChoice CompanyRules::FormCloseQuery() {
    switch (m_prompter.ask(QStringLiteral("Salvare le modifiche ai dati?"),
                           QStringLiteral("Salvataggio dati"), ui::Icon::Warning,
                           ui::Button::Yes | ui::Button::No | ui::Button::Cancel,
                           ui::Button::Yes)) {
        case ui::Button::Yes:
            return CloseChoice::Save;
        case ui::Button::No:
            return CloseChoice::Discard;
        default:
            return CloseChoice::Stay;
    }
}

void CompanyRules::refuse(const QString& message, const QString& field) {
    m_prompter.show(message, QStringLiteral("Attenzione"), ui::Icon::Error);
    // The callback is optional; the throw below happens with or without it, so callers never
    // continue past a refusal.
    if (focusField) focusField(field);
    throw ds::Abort();
}
