#include "RankingExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cerrno>

#include "core/ArcherName.h"
#include "core/Codes.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/sheet/Workbook.h"
#include "scoring/RankingOrder.h"
#include "scoring/RankingState.h"

namespace federation {

namespace {

// "title", then each line of the text, each after a line feed. The lines are those a memo
// shows: a break at the very end starts no further line, and an empty text has none.
QString block(const QString& title, const QVariant& text) {
    QString value = title;
    if (db::isNullValue(text)) return value;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.toString().split(lineBreak);
    if (lines.last().isEmpty()) lines.removeLast();
    for (const QString& line : lines) value += u'\n' + line;
    return value;
}

// Why a file could not be written, in the user's words where the system's reason is a common
// one; Qt's own text otherwise.
QString reasonOf(const QString& qtReason) {
    static const struct {
        int code;
        const char* text;
    } known[] = {
        {ENOSPC, "spazio su disco esaurito"},
        {EFBIG, "file troppo grande per il disco"},
        {EACCES, "permesso negato"},
        {EPERM, "permesso negato"},
        {EROFS, "il disco è di sola lettura"},
        {ENOENT, "la cartella non esiste"},
        {ENOTDIR, "la cartella non esiste"},
        {ENAMETOOLONG, "nome del file troppo lungo"},
        {EIO, "errore di scrittura sul disco"},
        {EBUSY, "il file è in uso"},
    };
    for (const auto& k : known)
        if (qtReason.contains(qt_error_string(k.code), Qt::CaseInsensitive))
            return QString::fromUtf8(k.text);
    return qtReason;
}

[[noreturn]] void cannotCreate(const QString& target, const QString& reason) {
    throw ds::UserError(
        QString::fromUtf8("Si sono verificati problemi durante la creazione del file %1: %2")
            .arg(QDir::toNativeSeparators(target), reason));
}

// Why size bytes could not be written at target: what the folder and its disk say first (Qt's own
// texts for these are English, or name no cause at all), the system's reason otherwise.
QString whyNotWritten(const QString& target, qint64 size, const QString& qtReason) {
    const QFileInfo file(target);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir()) return QStringLiteral("la cartella non esiste");
    const QStorageInfo disk(folder.absoluteFilePath());
    if (disk.isValid() && disk.isReadOnly()) return QString::fromUtf8("il disco è di sola lettura");
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < size)
        return QStringLiteral("spazio su disco esaurito");
    if (file.exists() && !file.isWritable()) return QString::fromUtf8("il file è di sola lettura");
    if (!folder.isWritable()) return QStringLiteral("permesso negato");
    return reasonOf(qtReason);
}

// The finished workbook takes target's place in one step: it is written to a temporary file
// beside target, which one rename then puts over it, so that target is at every moment either
// the earlier file, whole, or the new one. A failure removes the temporary file.
void replace(const QString& target, const QByteArray& content) {
    const bool existed = QFileInfo::exists(target);
    QSaveFile out(target);
    // unbuffered: a write that fails is seen here, not lost in the buffer's flush at commit
    if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        out.write(content) == content.size() && out.error() == QFileDevice::NoError && out.commit())
        return;
    const QString qtReason = out.errorString();
    out.cancelWriting();
    const QString reason = whyNotWritten(target, content.size(), qtReason);
    cannotCreate(target, existed ? reason + QString::fromUtf8("; il file già presente non è "
                                                              "stato modificato")
                                 : reason);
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
    if (!scoring::refuseRankingWithUnknownGroups(tr, competition, m_prompter)) return {};
    if (!scoring::goOnWithStaleRanking(tr, competition, m_prompter,
                                       QStringLiteral("Esportare comunque la classifica?")))
        return {};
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
    // the target must be nothing of the program's: not its database, not a folder, not one of
    // its files
    if (const QString refusal = ui::outputRefusal(target, m_data.ProtectedOutputs());
        !refusal.isEmpty())
        throw ds::UserError(refusal);
    {
        // an entry of a class or category no longer in the registers would be missing from it
        db::Transaction check(m_data.dbTrivola, db::TxMode::ReadCommitted);
        scoring::refuseUnknownGroups(check, competition);
    }
    // The copy of the template is filled in a folder of its own among the system's temporary
    // files, removed however the export ends; a run stopped halfway leaves nothing in the
    // user's folder. The copy has the target's name, so that any message about it names the
    // user's file.
    const QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("trivola-XXXXXX")));
    if (!work.isValid()) cannotCreate(target, work.errorString());
    const QString copy = work.filePath(QFileInfo(target).fileName());
    if (!QFileInfo::exists(templatePath))
        cannotCreate(
            target,
            QStringLiteral("manca il modello %1").arg(QDir::toNativeSeparators(templatePath)));
    if (QFile source(templatePath); !source.copy(copy))
        cannotCreate(target, QStringLiteral("impossibile copiare il modello %1 (%2)")
                                 .arg(QDir::toNativeSeparators(templatePath),
                                      reasonOf(source.errorString())));
    QFile::setPermissions(
        copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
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
        std::unique_ptr<sheet::Workbook> book;
        // the sheet layer names the copy it was given, in a folder that is gone by the time the
        // user reads the message: the user knows the template
        const QString templateName = QFileInfo(templatePath).fileName();
        auto unusable = [&](const QString& why) {
            cannotCreate(target, QStringLiteral("il modello %1 non si può usare (%2)")
                                     .arg(QDir::toNativeSeparators(templatePath),
                                          QString(why)
                                              .replace(copy, templateName)
                                              .replace(QDir::toNativeSeparators(copy), templateName)
                                              .replace(QFileInfo(copy).fileName(), templateName)));
        };
        try {
            book = sheet::Workbook::open(copy);
            if (book->sheetCount() < 2)
                throw sheet::SheetError(QString::fromUtf8("il modello non ha il secondo foglio"));
        } catch (const sheet::SheetError& e) {
            unusable(e.message());
        }
        // a workbook the program reads but cannot write is refused before anything is filled
        if (book->format() == sheet::Format::Ods)
            unusable(QString::fromUtf8("è in formato .ods, che il programma legge ma non scrive: "
                                       "salvarlo come .xls o .xlsx"));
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
        // equal positions by card, as the ranking lists them: the same export twice gives
        // the same workbook
        ranked.setSql(scoring::ranking_order::rankedListing(
            QStringLiteral("I.IS_CLASSE, I.IS_CATEG"), QString(),
            QStringLiteral("I.IS_CLASSE, I.IS_CATEG, I.IS_CLASSIF, I.IS_TESSERA")));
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
        try {
            book->save();
        } catch (const sheet::SheetError& e) {
            // the copy's folder is removed with it: its path would name nothing the user has
            cannotCreate(target, whyNotWritten(copy, 2 * QFileInfo(copy).size(),
                                               QString(e.message())
                                                   .replace(copy, QFileInfo(target).fileName())
                                                   .replace(QDir::toNativeSeparators(copy),
                                                            QFileInfo(target).fileName())));
        }
    }
    // A save that ran out of room may still be reported as done (the last buffered bytes are
    // lost at close): only a copy that reads back whole replaces the user's file.
    QFile finished(copy);
    if (!finished.open(QIODevice::ReadOnly)) cannotCreate(target, reasonOf(finished.errorString()));
    const QByteArray content = finished.readAll();
    finished.close();
    try {
        if (sheet::Workbook::open(copy)->sheetCount() < 2)
            throw sheet::SheetError(QStringLiteral("il secondo foglio manca"));
    } catch (const sheet::SheetError& e) {
        cannotCreate(target, whyNotWritten(copy, 2 * content.size(), e.message()));
    }
    replace(target, content);
    progress.done();
    return rows;
}

}  // namespace federation
