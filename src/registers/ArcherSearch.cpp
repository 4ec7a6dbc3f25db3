#include "ArcherSearch.h"

#include <limits>

#include "platform/db/Win1252.h"
#include "platform/ui/Prompter.h"

namespace registers {

namespace {

// The widths of the columns searched by their beginning: a longer text can start none of them.
constexpr int kSurnameWidth = 100;
constexpr int kCompanyWidth = 6;

qint64 cardNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // AR_TESSERA is a 32-bit INTEGER: a number outside it is no card either
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw ds::UserError(
            QStringLiteral("'%1' non è un numero di tessera valido").arg(text.trimmed()));
    return n;
}

// The beginning of a text column, with the text as a parameter. The engine would refuse to
// compare a parameter longer than the column (string right truncation); such a text matches
// no row, and says so without asking the engine.
QString startingWith(const QString& column, int width, const QString& text) {
    if (db::toWin1252(text).size() > width) return QStringLiteral("WHERE (1=0)");
    return QStringLiteral("WHERE (%1 STARTING WITH :TESTO)").arg(column);
}

}  // namespace

ArcherSearch::ArcherSearch(db::Transaction& trArcieri, ui::Prompter& prompter)
    : qArcieri(trArcieri),
      qCancellaArciere(trArcieri,
                       QStringLiteral("DELETE FROM ARCIERI WHERE AR_TESSERA=:AR_TESSERA")),
      m_tr(trArcieri),
      m_prompter(prompter) {
    qArcieri.setSelectSql(QStringList{
        QStringLiteral(
            "select AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, AR_INSERT from ARCIERI"),
        QStringLiteral("ORDER BY AR_TESSERA")});
}

void ArcherSearch::ApplySearch(ArcherSearchMode mode, const QString& text) {
    m_mode = mode;
    m_text = text;
    qArcieri.close();
    const bool blank = text.trimmed().isEmpty();
    QString line;
    switch (mode) {
        case ArcherSearchMode::Card:
            if (blank) {
                line = QStringLiteral("ORDER BY AR_TESSERA");
            } else {
                qArcieri.setParam(QStringLiteral("TESSERA"), cardNumber(text));
                line = QStringLiteral("WHERE (AR_TESSERA=:TESSERA) ORDER BY AR_TESSERA");
            }
            break;
        case ArcherSearchMode::Surname:
            line = blank ? QStringLiteral("ORDER BY AR_COGNOME")
                         : startingWith(QStringLiteral("AR_COGNOME"), kSurnameWidth, text) +
                               QStringLiteral(" ORDER BY AR_COGNOME");
            break;
        case ArcherSearchMode::Company:
            line = blank ? QStringLiteral("ORDER BY AR_COMPAGNIA,AR_COGNOME")
                         : startingWith(QStringLiteral("AR_COMPAGNIA"), kCompanyWidth, text) +
                               QStringLiteral(" ORDER BY AR_COMPAGNIA,AR_COGNOME");
            break;
    }
    // names as an Italian reader looks them up, not by the engine's bytes
    qArcieri.setRowOrder(mode == ArcherSearchMode::Surname
                             ? QStringList{QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME")}
                         : mode == ArcherSearchMode::Company
                             ? QStringList{QStringLiteral("AR_COMPAGNIA"),
                                           QStringLiteral("AR_COGNOME"), QStringLiteral("AR_NOME")}
                             : QStringList{});
    qArcieri.setParam(QStringLiteral("TESTO"), text);
    qArcieri.setSelectLine(1, line);
    qArcieri.open();
}

void ArcherSearch::CountVisible() {
    // the dataset holds every row it read: nothing is left to fetch
    m_prompter.show(QStringLiteral("Ci sono %1 arcieri").arg(qArcieri.recordCount()),
                    QStringLiteral("Conteggio arcieri"), ui::Icon::Information);
}

QString ArcherSearch::currentText(const QString& field) const {
    return qArcieri.field(field).asString();
}

bool ArcherSearch::DeleteCurrent(const std::function<void()>& searchAgain) {
    // an empty (or closed) list has no archer to delete
    if (!qArcieri.isActive() || qArcieri.recNo() < 0) return false;
    const QString name =
        currentText(QStringLiteral("AR_COGNOME")) + u' ' + currentText(QStringLiteral("AR_NOME"));
    const QString caption = QStringLiteral("Eliminazione dati");
    if (m_prompter.ask(QStringLiteral("Eliminare l'arciere %1?\rQuesta modifica non potrà "
                                      "essere annullata")
                           .arg(name),
                       caption, ui::Icon::Question, ui::Button::Yes | ui::Button::No,
                       ui::Button::No) != ui::Button::Yes)
        return false;
    const ds::Field& inserted = qArcieri.field(QStringLiteral("AR_INSERT"));
    if (inserted.isNull() || inserted.asInteger() != 1) {
        if (m_prompter.ask(QStringLiteral("l'arciere %1 è stato importato dal database FIARC:\r"
                                          "Eliminarlo comunque?")
                               .arg(name),
                           caption, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                           ui::Button::No) != ui::Button::Yes)
            return false;
    }
    qCancellaArciere.setParam(QStringLiteral("AR_TESSERA"), CurrentCard());
    qCancellaArciere.exec();
    m_tr.commit();  // closes the list: it is read again below
    if (searchAgain)
        searchAgain();
    else
        ApplySearch(m_mode, m_text);
    return true;
}

qint64 ArcherSearch::CurrentCard() const {
    if (!qArcieri.isActive() || qArcieri.recNo() < 0) return 0;
    return qArcieri.field(QStringLiteral("AR_TESSERA")).asInteger();
}

bool ArcherSearch::SwitchesToSurname(ArcherSearchMode mode, QChar typed) {
    // control characters (backspace, Ctrl+V and the like) are no letters typed
    if (mode != ArcherSearchMode::Card || typed.category() == QChar::Other_Control) return false;
    return !(typed >= u'0' && typed <= u'9');
}

}  // namespace registers
