#include "ArcherRules.h"

#include <limits>

#include "core/Data.h"

namespace registers {

namespace {

// The card and the qualification numbers are 32-bit INTEGER columns: a longer number would only
// come back as the engine's overflow at the save.
void checkInteger(const QVariant& value, const QString& what) {
    if (!value.isValid() || value.isNull()) return;
    const qint64 n = value.toLongLong();
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw ds::UserError(QStringLiteral("'%1' non è un %2 valido").arg(n).arg(what));
}

void setFlag(ds::Dataset& d, const char* field, int value) {
    d.field(QString::fromLatin1(field)).setValue(value);
}

}  // namespace

ArcherRules::ArcherRules(TData& data, db::Transaction& trArciere, ui::Prompter& prompter)
    : tbArciere(trArciere), qCompagnia(trArciere), m_data(data), m_prompter(prompter) {
    // every column, written back keyed by the old card so that the card itself can change
    tbArciere.setSelectSql(QStringLiteral("select * from ARCIERI where AR_TESSERA=:TESSERA"));
    tbArciere.setUpdateTable(QStringLiteral("ARCIERI"), {QStringLiteral("AR_TESSERA")});
    tbArciere.setRefreshSql(QStringLiteral("select * from ARCIERI where AR_TESSERA = :AR_TESSERA"));
    tbArciere.onNewRecord = [this](ds::Dataset& d) { tbArciereAfterInsert(d); };
    tbArciere.beforePost = [this](ds::Dataset& d) { tbArciereBeforePost(d); };
    // the record is read again by the card it was saved with
    tbArciere.afterPost = [](ds::Dataset& d) {
        d.setParam(QStringLiteral("TESSERA"), d.field(QStringLiteral("AR_TESSERA")).value());
    };
    for (const char* code : {"AR_COMPAGNIA", "AR_LASTCLA", "AR_LASTCAT"})
        tbArciere.field(QString::fromLatin1(code)).code = true;
    tbArciere.field(QStringLiteral("AR_COMPAGNIA")).validate =
        [this](const ds::Field&, const QVariant& code) { validateCompany(code); };
    ds::Field& card = tbArciere.field(QStringLiteral("AR_TESSERA"));
    card.label = QStringLiteral("N° Tessera");
    card.required = true;  // the key: a clear word instead of the engine's refusal
    card.validate = [](const ds::Field&, const QVariant& v) {
        checkInteger(v, QStringLiteral("numero di tessera"));
    };
    for (const char* number : {"AR_NCC", "AR_NCS", "AR_NIS"})
        tbArciere.field(QString::fromLatin1(number)).validate =
            [](const ds::Field&, const QVariant& v) { checkInteger(v, QStringLiteral("numero")); };

    qCompagnia.setSelectSql(QStringLiteral(
        "select CO_DESCRI, CO_TEL, CO_EMAIL from COMPAGNIE WHERE CO_SIGLA=:AR_COMPAGNIA"));
    qCompagnia.setMaster(&tbArciere);
}

void ArcherRules::openRecord(const QVariant& card) {
    tbArciere.setParam(QStringLiteral("TESSERA"), card);
    tbArciere.open();
}

void ArcherRules::OpenExisting(qint64 card) {
    openRecord(card);
    m_caption = tbArciere.field(QStringLiteral("AR_COGNOME")).asString() + u' ' +
                tbArciere.field(QStringLiteral("AR_NOME")).asString();
    qCompagnia.open();
}

void ArcherRules::OpenNew(qint64 card) {
    openRecord(QVariant());  // no archer has a null card: an empty set to add to
    tbArciere.append();
    if (card != 0) tbArciere.field(QStringLiteral("AR_TESSERA")).setValue(card);
    m_caption = QStringLiteral("Inserimento nuovo arciere");
    qCompagnia.open();
}

void ArcherRules::tbArciereAfterInsert(ds::Dataset& d) {
    // the qualifications and the inserted mark are needed by every new archer (the register
    // refuses a record without them), also one added while an update is running
    setFlag(d, "AR_CS", 0);
    setFlag(d, "AR_IS", 0);
    setFlag(d, "AR_CC", 0);
    setFlag(d, "AR_INSERT", 1);
    // ... but while the federation's register is being read, it is not marked as changed by hand
    if (!m_data.ImportInProgress) setFlag(d, "AR_MODIF", 1);
}

void ArcherRules::tbArciereBeforePost(ds::Dataset& d) {
    // saved by hand: the federation update must keep it and know it was changed
    if (m_data.ImportInProgress) return;
    setFlag(d, "AR_MODIF", 1);
    setFlag(d, "AR_UPDATED", 1);
}

void ArcherRules::validateCompany(const QVariant& code) {
    // an emptied code is refused as well: once given, the company must be one of the register
    QString name;
    const QString text = code.isValid() && !code.isNull() ? code.toString() : QString();
    if (!m_data.FindCompany(text, name))
        throw ds::UserError(QStringLiteral("La compagnia specificata non esiste"));
}

bool ArcherRules::MayDelete() const {
    const ds::Field* inserted = tbArciere.findField(QStringLiteral("AR_INSERT"));
    return inserted && !inserted->isNull() && inserted->asInteger() == 1;
}

void ArcherRules::AssignProvisionalCard() {
    if (!tbArciere.field(QStringLiteral("AR_TESSERA")).isNull() &&
        m_prompter.ask(QStringLiteral("L'arciere possiede già un numero di tessera si vuole "
                                      "sostituirlo con un numero provvisorio?"),
                       QStringLiteral("Attenzione"), ui::Icon::Warning,
                       ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
        return;
    tbArciere.edit();
    tbArciere.field(QStringLiteral("AR_TESSERA")).setValue(m_data.NextProvisionalCard());
}

bool ArcherRules::DeleteArcher() {
    if (m_prompter.ask(QStringLiteral("Eliminare l'arcere selezionato?\rAttenzione: la modifica "
                                      "non potrà essere annullata!"),
                       QStringLiteral("Eliminazione arciere"), ui::Icon::Warning,
                       ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
        return false;
    tbArciere.remove();
    return true;
}

void ArcherRules::PickCompany(const std::function<QString()>& choose) {
    if (!tbArciere.isEditing()) {
        m_prompter.show(QStringLiteral("Prima passare in modalità modifica"),
                        QStringLiteral("Attenzione"), ui::Icon::Error);
        return;
    }
    const QString code = choose ? choose() : QString();
    if (!code.isEmpty()) tbArciere.field(QStringLiteral("AR_COMPAGNIA")).setValue(code);
}

ui::Button ArcherRules::AskToSave() {
    return m_prompter.ask(QStringLiteral("Salvare le modifiche ai dati?"),
                          QStringLiteral("Salvataggio dati"), ui::Icon::Warning,
                          ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Button::Yes);
}

}  // namespace registers
