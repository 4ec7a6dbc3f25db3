#include "CompanySearch.h"

#include "core/Data.h"
#include "platform/db/Win1252.h"

namespace {

constexpr int kCodeWidth = 6;    // COMPAGNIE.CO_SIGLA
constexpr int kNameWidth = 100;  // COMPAGNIE.CO_DESCRI

// The database declares no character set, and there UPPER folds only the letters a to z: the
// text is folded the same way here, so that both sides agree ("città" finds "Città di
// Castello", not "CITTÀ ALTA").
const char* const kNameStarts = "WHERE (UPPER(CO_DESCRI) STARTING WITH :TESTO) ORDER BY CO_DESCRI";
const char* const kCodeStarts = "WHERE (CO_SIGLA STARTING WITH :TESTO) ORDER BY CO_SIGLA";

// The engine's upper case of a text with no character set: a to z only, the rest unchanged.
QString upperAToZ(const QString& text) {
    QString upper = text;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
    return upper;
}

}  // namespace

CompanySearch::CompanySearch(TData& data)
    : trCompagnie(data.dbTrivola, db::TxMode::ReadCommitted), qCompagnie(trCompagnie) {
    qCompagnie.setSelectSql(
        QStringList{QStringLiteral("select CO_DESCRI, CO_SIGLA from COMPAGNIE"), QString()});
}

QString CompanySearch::typed(CompanySearchMode mode, const QString& text) {
    if (!forcesUpperCase(mode)) return text;
    // letter by letter, so that the text keeps its length (and the cursor its place)
    QString upper = text;
    for (QChar& c : upper) c = c.toUpper();
    return upper;
}

void CompanySearch::ApplySearch(CompanySearchMode mode, const QString& text) {
    qCompagnie.close();
    const bool byCode = mode == CompanySearchMode::Code;
    const QString order =
        byCode ? QStringLiteral("ORDER BY CO_SIGLA") : QStringLiteral("ORDER BY CO_DESCRI");
    QVariant searched;
    if (text.trimmed().isEmpty()) {
        qCompagnie.setSelectLine(1, order);
    } else if (db::toWin1252(text).size() > (byCode ? kCodeWidth : kNameWidth)) {
        // Longer than the column: no value can start with it, and the engine would refuse to
        // compare it rather than say so.
        qCompagnie.setSelectLine(1, QStringLiteral("WHERE (1=0) ") + order);
    } else {
        qCompagnie.setSelectLine(1, QLatin1String(byCode ? kCodeStarts : kNameStarts));
        searched = byCode ? text : upperAToZ(text);
    }
    // names as an Italian reader looks them up, not by the engine's bytes
    qCompagnie.setRowOrder(byCode ? QStringList{} : QStringList{QStringLiteral("CO_DESCRI")});
    // a parameter left from an earlier search would not match the statement
    qCompagnie.setParam(QStringLiteral("TESTO"), searched);
    qCompagnie.open();
}

QString CompanySearch::currentCode() const {
    if (!qCompagnie.isActive() || qCompagnie.recNo() < 0) return {};
    return qCompagnie.field(QStringLiteral("CO_SIGLA")).asString();
}

void CompanySearch::close() {
    qCompagnie.close();
    if (trCompagnie.isActive()) trCompagnie.rollback();
}
