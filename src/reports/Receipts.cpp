#include "reports/Receipts.h"

#include <QDeadlineTimer>
#include <QThread>

#include "competition/Fees.h"
#include "core/Codes.h"
#include "core/Data.h"
#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"
#include "platform/db/ItalianOrder.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/db/Transaction.h"

namespace reports {

namespace {

// The company an entry belongs to is its archer's; an entry without one (no company, or an
// archer no longer in the register) belongs to the empty code.
const QString kCompanyOf = QStringLiteral(
    "COALESCE((SELECT A.AR_COMPAGNIA FROM ARCIERI A WHERE A.AR_TESSERA=I.IS_TESSERA),'')");

// The entries of competition :G that a receipt may take: on none yet.
QString unlisted() {
    return QStringLiteral("I.IS_IDGARA=:G AND I.IS_RICEVUTA IS NULL");
}

// What the question offers: admitted, not paid, on no receipt.
QString markable() {
    return unlisted() + QStringLiteral(" AND ") + entry::sql::notPaid(QStringLiteral("I")) +
           QStringLiteral(" AND ") + entry::sql::admitted(QStringLiteral("I"));
}

QString companyFilter(const QString& company) {
    return company.isEmpty() ? QString() : QStringLiteral(" AND %1=:C").arg(kCompanyOf);
}

void bindCompany(db::Query& q, qint64 competition, const QString& company) {
    q.setParam(QStringLiteral("G"), competition);
    if (q.hasParameter(QStringLiteral("C"))) q.setParam(QStringLiteral("C"), company);
}

// The companies with something to put on a receipt, codes without trailing blanks, in the order
// an Italian reader looks them up.
QStringList companiesToList(db::Transaction& tr, qint64 competition, const QString& company,
                            bool markPaid) {
    db::Query q(tr, QStringLiteral("SELECT DISTINCT TRIM(TRAILING FROM %1) FROM ISCRITTI I WHERE "
                                   "(%2 AND %5%3)%4")
                        .arg(kCompanyOf, unlisted(),
                             markPaid ? QStringLiteral(" OR ") + markable() : QString(),
                             companyFilter(company), entry::sql::paid(QStringLiteral("I"))));
    // the condition with the question's entries repeats :G, which one parameter fills
    bindCompany(q, competition, company);
    q.open();
    QList<db::Row> rows = q.fetchAll();
    db::italianSort(rows, {0});
    QStringList codes;
    for (const db::Row& row : rows) codes << row[0].toString();
    return codes;
}

qint64 countMarkable(db::Transaction& tr, qint64 competition, const QString& company) {
    db::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM ISCRITTI I WHERE %1%2")
                        .arg(markable(), companyFilter(company)));
    bindCompany(q, competition, company);
    return q.scalar().toLongLong();
}

// The next number of the competition's receipts, held by a row of RICEVUTE of this transaction.
// Another PC that took the same number first holds it until its commit: the insert hits the key
// (or its lock) at once, and is tried again with the number read afresh, which is the next one
// once that PC has committed, and the same one when it gave up.
qint64 takeNumber(db::Transaction& tr, qint64 competition, const QString& company) {
    const QDeadlineTimer patience(Receipts::NumberWaitMs);
    qint64 tried = 0;
    for (;;) {
        db::Query next(tr, QStringLiteral("SELECT COALESCE(MAX(RI_NUMERO),0)+1 FROM RICEVUTE "
                                          "WHERE RI_GARA=:G"));
        next.setParam(QStringLiteral("G"), competition);
        const qint64 number = next.scalar().toLongLong();
        if (number == tried) {
            if (patience.hasExpired())
                throw ds::UserError(QString::fromUtf8(
                    "Un altro PC sta emettendo ricevute per questa gara e non ha ancora finito: "
                    "riprovare fra poco."));
            QThread::msleep(20);
        }
        tried = number;
        try {
            db::underSavepoint(tr, QStringLiteral("RICEVUTA_NUMERO"), [&] {
                db::Query insert(tr, QStringLiteral("INSERT INTO RICEVUTE (RI_GARA, RI_NUMERO, "
                                                    "RI_COMPAGNIA, RI_DATA, RI_TOTALE) VALUES "
                                                    "(:G, :N, :C, CURRENT_TIMESTAMP, 0)"));
                insert.setParam(QStringLiteral("G"), competition);
                insert.setParam(QStringLiteral("N"), number);
                insert.setParam(QStringLiteral("C"), company);
                insert.exec();
            });
            return number;
        } catch (const db::Error& e) {
            if (!e.isKeyViolation() && !e.isLockConflict()) throw;
        }
    }
}

// The company's receipt: its number, its entries and its total; 0 when it had nothing to list
// (the number is given back: the next company's receipt takes it).
qint64 issueOne(db::Transaction& tr, qint64 competition, const QString& company, bool markPaid) {
    const qint64 number = takeNumber(tr, competition, company);
    const QString ofCompany = QStringLiteral(" AND %1=:C").arg(kCompanyOf);
    if (markPaid) {
        // the trigger records each one's fee as collected
        db::Query pay(tr, QStringLiteral("UPDATE ISCRITTI I SET I.IS_PAGATO=1 WHERE ") +
                              markable() + ofCompany);
        bindCompany(pay, competition, company);
        pay.exec();
    }
    db::Query list(tr, QStringLiteral("UPDATE ISCRITTI I SET I.IS_RICEVUTA=:N WHERE ") +
                           unlisted() + QStringLiteral(" AND ") +
                           entry::sql::paid(QStringLiteral("I")) + ofCompany);
    bindCompany(list, competition, company);
    list.setParam(QStringLiteral("N"), number);
    const bool listed = list.exec() > 0;
    db::Query finish(tr, listed ? QStringLiteral("UPDATE RICEVUTE SET RI_TOTALE=(SELECT "
                                                 "COALESCE(SUM(%1),0) FROM ISCRITTI I WHERE "
                                                 "I.IS_IDGARA=:G AND I.IS_RICEVUTA=:N) WHERE "
                                                 "RI_GARA=:G AND RI_NUMERO=:N")
                                      .arg(fees::sql::collected(QStringLiteral("I")))
                                : QStringLiteral("DELETE FROM RICEVUTE WHERE RI_GARA=:G AND "
                                                 "RI_NUMERO=:N"));
    finish.setParam(QStringLiteral("G"), competition);
    finish.setParam(QStringLiteral("N"), number);
    finish.exec();
    return listed ? number : 0;
}

}  // namespace

Receipts::Receipts(TData& data, ui::Prompter& prompter) : m_data(data), m_prompter(prompter) {}

QList<Receipts::Company> Receipts::companies(db::Transaction& tr, qint64 competition) {
    db::Query q(tr, QStringLiteral("SELECT DISTINCT TRIM(TRAILING FROM %1), (SELECT C.CO_DESCRI "
                                   "FROM COMPAGNIE C WHERE C.CO_SIGLA=%1) FROM ISCRITTI I WHERE "
                                   "I.IS_IDGARA=:G")
                        .arg(kCompanyOf));
    q.setParam(QStringLiteral("G"), competition);
    q.open();
    QList<db::Row> rows = q.fetchAll();
    db::italianSort(rows, {0});
    QList<Company> out;
    for (const db::Row& row : rows) out.append({row[0].toString(), row[1].toString()});
    return out;
}

QString Receipts::nothingToIssueText() {
    return QString::fromUtf8(
        "Nessuna ricevuta da stampare: nessun iscritto pagato è ancora senza ricevuta");
}

Receipts::Issued Receipts::issue(qint64 competition, const QString& company) {
    const QString code = codes::significant(company).toString();
    db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
    bool markPaid = false;
    if (const qint64 unpaid = countMarkable(tr, competition, code); unpaid > 0) {
        const QString whose =
            code.isEmpty() ? QString() : QStringLiteral(" della compagnia %1").arg(code);
        const QString question = unpaid == 1
                                     ? QString::fromUtf8(
                                           "1 iscritto%1 non risulta pagato. Segnarlo come "
                                           "pagato ora e metterlo nella ricevuta?")
                                           .arg(whose)
                                     : QString::fromUtf8(
                                           "%1 iscritti%2 non risultano pagati. Segnarli come "
                                           "pagati ora e metterli nella ricevuta?")
                                           .arg(unpaid)
                                           .arg(whose);
        const ui::Button answer = m_prompter.ask(
            MarkPaid,
            question + QString::fromUtf8("\r(No: la ricevuta elenca solo chi ha già pagato.)"),
            QStringLiteral("Ricevute"), ui::Icon::Question,
            ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Button::No);
        if (answer == ui::Button::Cancel) throw ds::Abort();
        markPaid = answer == ui::Button::Yes;
    }
    Issued issued;
    for (const QString& each : companiesToList(tr, competition, code, markPaid)) {
        const qint64 number = issueOne(tr, competition, each, markPaid);
        if (number == 0) continue;  // another PC listed them first
        if (issued.empty()) issued.first = number;
        issued.last = number;
    }
    tr.commit();
    return issued;
}

}  // namespace reports
