#include "RankingExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "core/ArcherName.h"
#include "core/Codes.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/sheet/Workbook.h"

namespace federation {

namespace {

// "title", then each line of the text, each after a line feed.
QString block(const QString& title, const QVariant& text) {
    QString value = title;
    if (!db::isNullValue(text))
        for (const QString& line : text.toString().split(u'\n'))
            value += u'\n' + (line.endsWith(u'\r') ? line.chopped(1) : line);
    return value;
}

qint64 orZero(const QVariant& v) {
    return db::isNullValue(v) ? 0 : v.toLongLong();
}

}  // namespace

RankingExport::RankingExport(TData& data, ui::Prompter& prompter)
    : m_data(data), m_prompter(prompter) {}

QString RankingExport::CleanFileName(const QString& name) {
    QString clean = name;
    for (const QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        clean.replace(c, u'_');
    return clean;
}

QString RankingExport::ProposedName(const QVariant& place, const QVariant& date) {
    QString name = QStringLiteral("Gara ");
    if (!db::isNullValue(place)) name += place.toString();
    if (!db::isNullValue(date)) name += u' ' + date.toDate().toString(QStringLiteral("yyyy MM dd"));
    return CleanFileName(name).trimmed() + QStringLiteral(".xls");
}

QString RankingExport::Export(qint64 competition, const QString& templatePath, Progress& progress) {
    db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query gara(tr, QStringLiteral("select GA_LUOGO, GA_DATA from GARE where GA_ID = :G"));
    gara.setParam(QStringLiteral("G"), competition);
    gara.open();
    const QString proposed = ProposedName(gara.value(0), gara.value(1));
    gara.close();
    const QString target = m_prompter.saveFile(QStringLiteral("Salva"),
                                               QStringLiteral("File excel (*.xls)"), proposed);
    if (target.isEmpty()) return {};
    if (const QString refusal = ui::outputRefusal(target, m_data.ProtectedOutputs());
        !refusal.isEmpty()) {
        m_prompter.show(refusal, QStringLiteral("Errore"), ui::Icon::Error);
        return {};
    }
    if (!QFile::exists(templatePath)) {
        m_prompter.show(QStringLiteral("Si sono verificati problemi durante la creazione del file"),
                        QStringLiteral("Errore"), ui::Icon::Error);
        return {};
    }
    WriteTo(competition, templatePath, target, progress);
    const bool show =
        m_prompter.ask(QStringLiteral("Esportazione effettuata con successo: vuoi visualizzare il "
                                      "file esportato?"),
                       QStringLiteral("Esportazione dati"), ui::Icon::Information,
                       ui::Button::Yes | ui::Button::No, ui::Button::Yes) == ui::Button::Yes;
    return show ? target : QString();
}

int RankingExport::WriteTo(qint64 competition, const QString& templatePath, const QString& target,
                           Progress& progress) {
    // the target, and the name its old copy goes to for a moment, must be nothing of the
    // program's: not its database, not a folder, not one of its files
    for (const QString& path : {target, target + QStringLiteral(".old")})
        if (const QString refusal = ui::outputRefusal(path, m_data.ProtectedOutputs());
            !refusal.isEmpty())
            throw ds::UserError(path == target ? refusal
                                               : QString::fromUtf8("Impossibile scrivere su %1: il "
                                                                   "nome %2 è già usato")
                                                     .arg(QDir::toNativeSeparators(target),
                                                          QDir::toNativeSeparators(path)));
    // the copy is filled beside the target and takes its place only once complete
    QTemporaryFile work(QFileInfo(target).absoluteDir().filePath(QStringLiteral("XXXXXX.xls")));
    if (!work.open())
        throw ds::UserError(QStringLiteral("Si sono verificati problemi durante la creazione del "
                                           "file: %1")
                                .arg(work.errorString()));
    work.close();
    QFile::remove(work.fileName());
    if (!QFile::copy(templatePath, work.fileName()))
        throw ds::UserError(
            QStringLiteral("Si sono verificati problemi durante la creazione del "
                           "file"));
    QFile::setPermissions(work.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther);
    progress.setHeading(QStringLiteral("Inizializzazione excel in corso"));
    db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query gara(tr, QStringLiteral("select TG_TIPO, GA_LUOGO, GA_DATA, GA_NOTE, GA_CAPICACCIA "
                                      "from GARE left join TIPIGARA on TG_ID = GA_TIPO where "
                                      "GA_ID = :G"));
    gara.setParam(QStringLiteral("G"), competition);
    gara.open();
    if (gara.eof()) throw ds::UserError(QStringLiteral("Gara inesistente: %1").arg(competition));
    const QString club =
        db::Query(tr, QStringLiteral("select first 1 IM_CODCOMP from IMPOSTAZIONI"))
            .scalar()
            .toString();

    int rows = 0;
    {
        const std::unique_ptr<sheet::Workbook> book = sheet::Workbook::open(work.fileName());
        sheet::Sheet& heading = book->sheet(1);
        heading.write(QStringLiteral("D3:F3"), gara.value(0).toString());
        heading.write(QStringLiteral("D4:F4"), club);
        const QString place = gara.value(1).toString();
        const QString date = db::isNullValue(gara.value(2))
                                 ? QString()
                                 : gara.value(2).toDate().toString(QStringLiteral("dd/MM/yyyy"));
        heading.write(QStringLiteral("D5:F5"), place + QStringLiteral(", ") + date);
        heading.write(QStringLiteral("A7:I7"),
                      block(QStringLiteral("Note e Informazioni"), gara.value(3)));
        heading.write(QStringLiteral("A8:I8"), block(QStringLiteral("Capicaccia"), gara.value(4)));
        gara.close();

        sheet::Sheet& ranking = book->sheet(2);
        db::Query ranked(tr);
        ranked.setSql(QStringList{
            QStringLiteral(
                "select IS_TESSERA, IS_PUNTI, IS_SPOT, IS_SUPER, IS_BERSAGLI, IS_CLASSIF, "
                "IS_CLASSE, IS_CATEG, %1, AR_NOME, AR_COMPAGNIA, CA_CLASS, "
                "CL_CLASSE")
                .arg(archer_name::surnameSql()),
            QStringLiteral("from ISCRITTI "),
            QStringLiteral("left join ARCIERI on IS_TESSERA=AR_TESSERA"),
            QStringLiteral("inner join CLASSI on IS_CLASSE=CL_COD"),
            QStringLiteral("inner join CATEGORIE on IS_CATEG=CA_COD"),
            QStringLiteral("WHERE IS_IDGARA=:GA_ID AND IS_INATTESA=0 AND IS_ASSENTE=0 AND "
                           "IS_CONFERMATO=1"),
            QStringLiteral("order by IS_CLASSE, IS_CATEG, IS_CLASSIF")});
        ranked.setParam(QStringLiteral("GA_ID"), competition);
        ranked.open();
        const QVector<db::Row> all = ranked.fetchAll();
        progress.setMaximum(static_cast<int>(all.size()) + 1);
        progress.setHeading(QStringLiteral("Esportazione in corso: Attendere"));
        int row = 2;
        for (const db::Row& r : all) {
            ranking.write(row, 1, r[0].toString());
            ranking.write(row, 2, r[8].toString());
            ranking.write(row, 3, r[9].toString());
            ranking.write(row, 4, r[10].toString());
            ranking.write(row, 5, codes::trimCode(r[6].toString()));
            ranking.write(row, 6, codes::trimCode(r[7].toString()));
            ranking.write(row, 7, orZero(r[1]));
            ranking.write(row, 8, orZero(r[2]));
            ranking.write(row, 9, orZero(r[3]));
            ranking.write(row, 10, orZero(r[5]));
            ++row;
            ++rows;
            progress.advance();
        }
        book->save();
    }
    progress.done();
    // the finished copy takes the target's place
    QFile::remove(target + QStringLiteral(".old"));
    if (QFile::exists(target) && !QFile::rename(target, target + QStringLiteral(".old")))
        throw ds::UserError(
            QStringLiteral("Impossibile sostituire il file %1: è aperto da un altro "
                           "programma?")
                .arg(target));
    if (!QFile::rename(work.fileName(), target)) {
        QFile::rename(target + QStringLiteral(".old"), target);
        throw ds::UserError(QStringLiteral("Impossibile scrivere il file %1").arg(target));
    }
    QFile::remove(target + QStringLiteral(".old"));
    return rows;
}

}  // namespace federation
