/*
 * Applies one fee rule in two forms: in C++ on an EntryMoney, and as SQL text evaluated by the
 * database over ISCRITTI. Both forms must change together, or sums built with Totals::add and
 * those read by totalsOf would disagree. The SQL pieces nest: owed is built on fee and collected,
 * toCollect and excess on owed and collected, and amountsOf and totalsOf select them. Amounts are
 * whole cents here; fromNumeric and toNumeric convert at the database side, parseMoney and money
 * at the user's.
 */
#include "competition/Fees.h"

#include <QRegularExpression>
#include <QtMath>
#include <algorithm>

#include "core/EntryFacts.h"
#include "platform/db/Query.h"

namespace fees {

// The sign is written apart from the digits: -5 cents has a whole part of 0, which could not carry
// it, and comes out as "-0,05".
QString money(Cents amount) {
    const bool negative = amount < 0;
    // Unsigned so that the most negative amount has a magnitude too.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(amount) : quint64(amount);
    QString whole = QString::number(magnitude / 100);
    // Working from the right keeps the positions still to visit valid: "1234567" gets a dot at 4,
    // then at 1, giving "1.234.567". Stopping above 0 avoids a leading dot on "123".
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, u'.');
    return QStringLiteral("%1%2,%3")
        .arg(negative ? QStringLiteral("-") : QString(), whole)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString euro(Cents amount) {
    return QStringLiteral("€ ") + money(amount);
}

std::optional<Cents> parseMoney(QStringView text) {
    // Plain digits with a comma or a point before at most two decimals ("12,5", "12.50"), or
    // thousands in Italian form ("1.250,00"); a comma before three digits is neither, refused.
    static const QRegularExpression plain(QStringLiteral("^(\\d+)(?:[.,](\\d{1,2}))?$"));
    // Tried only after the plain form fails: "1.25" is one euro and 25 cents, while "1.250" has
    // three digits after the point and is read as 1250 euros.
    static const QRegularExpression grouped(
        QStringLiteral("^(\\d{1,3}(?:\\.\\d{3})+)(?:,(\\d{1,2}))?$"));
    QString t = text.trimmed().toString();
    // The euro sign is taken off before the minus, so "€ -3,00" is read but "-€ 3,00" is refused.
    if (t.startsWith(u'€')) t = t.mid(1).trimmed();
    const bool negative = t.startsWith(u'-');
    if (negative) t = t.mid(1).trimmed();
    QRegularExpressionMatch m = plain.match(t);
    if (!m.hasMatch()) m = grouped.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QString whole = m.captured(1).remove(u'.');
    // Sixteen digits also keep the multiplication by 100 below within 64 bits.
    if (whole.size() > 16) return std::nullopt;  // beyond NUMERIC(18,2)
    // Padding on the right makes "5" mean 50 cents and a missing part "00": "12,5" becomes 1200 +
    // 50 = 1250.
    const QString decimals = m.captured(2).leftJustified(2, u'0');
    const Cents value = whole.toLongLong() * 100 + decimals.toLongLong();
    return negative ? -value : value;
}

Cents fromNumeric(const QVariant& value) {
    if (db::isNullValue(value)) return 0;
    // Rounded, not truncated: 0.29 * 100 is slightly below 29 as a double and would lose a cent.
    return qRound64(value.toDouble() * 100.0);
}

QVariant toNumeric(Cents amount) {
    // The engine converts the text exactly; a double would round 0,1 + 0,2 on its way in.
    return QStringLiteral("%1%2.%3")
        .arg(amount < 0 ? QStringLiteral("-") : QString())
        .arg(std::llabs(amount) / 100)
        .arg(std::llabs(amount) % 100, 2, 10, QLatin1Char('0'));
}

Cents owed(const EntryMoney& e) {
    return (e.waiting || e.absent) ? e.collected : e.fee;
}

// At most one of this and excess is above 0. With a fee of 1500 and 1000 collected, 500 is left to
// collect; on the waiting list the same entry owes 1000 and both are 0.
Cents toCollect(const EntryMoney& e) {
    return std::max<Cents>(owed(e) - e.collected, 0);
}

Cents excess(const EntryMoney& e) {
    return std::max<Cents>(e.collected - owed(e), 0);
}

void Totals::add(const EntryMoney& e) {
    ++entries;
    // The fees:: prefix is needed because the members of the same names hide the functions.
    owed += fees::owed(e);
    collected += e.collected;
    // Clamped entry by entry before summing, so one entry's excess never offsets what another
    // still has to pay.
    toCollect += fees::toCollect(e);
    excess += fees::excess(e);
}

namespace sql {

namespace {
QString table(const QString& alias) {
    return alias.isEmpty() ? QStringLiteral("ISCRITTI") : alias;
}
}  // namespace

QString fee(const QString& alias) {
    const QString t = table(alias);
    // COALESCE stands outside the subquery to cover both a missing row and a null amount. The
    // subquery must find at most one row per competition and class, or the statement fails.
    return QStringLiteral(
               "COALESCE((SELECT QG_QUOTA FROM QUOTEGARA WHERE QG_GARA=%1.IS_IDGARA "
               "AND QG_CLASSE=%1.IS_CLASSE),0)")
        .arg(t);
}

QString collected(const QString& alias) {
    return QStringLiteral("COALESCE(%1.IS_VERSATO,0)").arg(table(alias));
}

QString owed(const QString& alias) {
    // The admitted condition must match the waiting and absent test in fees::owed.
    return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)")
        .arg(entry::sql::admitted(table(alias)), fee(alias), collected(alias));
}

QString toCollect(const QString& alias) {
    // MAXVALUE compares values within one row, so it can stand inside SUM. It gives null if an
    // argument is null, which the COALESCE in fee and collected prevents.
    return QStringLiteral("MAXVALUE(%1-%2,0)").arg(owed(alias), collected(alias));
}

QString excess(const QString& alias) {
    return QStringLiteral("MAXVALUE(%1-%2,0)").arg(collected(alias), owed(alias));
}

}  // namespace sql

EntryAmounts amountsOf(db::Transaction& transaction, qint64 entry) {
    db::Query q(transaction,
                QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM ISCRITTI I WHERE "
                               "I.IS_ID=:ID")
                    .arg(sql::fee(QStringLiteral("I")), sql::owed(QStringLiteral("I")),
                         sql::collected(QStringLiteral("I")), sql::toCollect(QStringLiteral("I")),
                         sql::excess(QStringLiteral("I"))));
    q.setParam(QStringLiteral("ID"), entry);
    q.open();
    EntryAmounts a;
    if (q.eof()) return a;
    // The positions follow the order of the select list above.
    a.fee = fromNumeric(q.value(0));
    a.owed = fromNumeric(q.value(1));
    a.collected = fromNumeric(q.value(2));
    a.toCollect = fromNumeric(q.value(3));
    a.excess = fromNumeric(q.value(4));
    return a;
}

Totals totalsOf(db::Transaction& transaction, qint64 competition) {
    db::Query q(
        transaction,
        QStringLiteral("SELECT COUNT(*), SUM(%1), SUM(%2), SUM(%3), SUM(%4) FROM ISCRITTI I "
                       "WHERE I.IS_IDGARA=:G")
            .arg(sql::owed(QStringLiteral("I")), sql::collected(QStringLiteral("I")),
                 sql::toCollect(QStringLiteral("I")), sql::excess(QStringLiteral("I"))));
    q.setParam(QStringLiteral("G"), competition);
    q.open();
    Totals t;
    // An aggregate without GROUP BY returns one row even for a competition with no entries; its
    // sums are then null, which fromNumeric turns into 0.
    t.entries = q.value(0).toLongLong();
    t.owed = fromNumeric(q.value(1));
    t.collected = fromNumeric(q.value(2));
    t.toCollect = fromNumeric(q.value(3));
    t.excess = fromNumeric(q.value(4));
    return t;
}

QString paymentKeptRefusal(const QVariant& receipt, const QVariant& card) {
    // Only a null receipt lets the change through; the text is merely returned, so the caller has
    // to act on it.
    if (receipt.isNull()) return {};
    return QString::fromUtf8(
               "L'iscritto con tessera %1 è nella ricevuta n. %2: il pagamento non "
               "si può togliere.")
        .arg(card.toString(), receipt.toString());
}

QString competitionKeptRefusal(const QVariant& receipt, const QVariant& card) {
    if (receipt.isNull()) return {};
    return QString::fromUtf8(
               "L'arciere %1 è nella ricevuta n. %2 di questa gara: non può passare "
               "a un'altra gara.")
        .arg(card.toString(), receipt.toString());
}

}  // namespace fees
