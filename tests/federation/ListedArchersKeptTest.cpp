#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/Data.h"
#include "federation/ArcherRegisterUpdate.h"
#include "platform/sheet/Workbook.h"
#include "support/CliProcess.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

using federation::ArcherRegisterUpdate;
using federation::ManualChanges;

// In the federation's archer sample, row 4 is card 74307 (MORELLI), capocaccia "Vero" number
// 1720.
constexpr qint64 kCard = 74307;
constexpr int kRow = 4;
constexpr int kNumberColumn = 7;  // the capocaccia number

// The sample in the given format with the capocaccia number of card 74307 made too large for the
// register, saved by our own writer as a user's spreadsheet program would.
QString sampleWithHugeNumber(const QString& folder, const char* format) {
    const QString source =
        QDir(QStringLiteral(TRIVOLA_SAMPLES)).filePath(QStringLiteral("arcieri.%1").arg(format));
    const QString path = QDir(folder).filePath(QStringLiteral("arcieri.%1").arg(format));
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(source, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const auto book = sheet::Workbook::open(path);
    EXPECT_EQ(book->sheet(1).text(kRow, 1), QString::number(kCard));
    book->sheet(1).write(kRow, kNumberColumn, qint64(99999999999));
    book->save();
    return path;
}

const QString kQualificationLine = QString::fromUtf8(
    "Si è verificato un errore durante l'aggiornamento della qualifica di "
    "capocaccia della tessera N° 74307: I dati relativi la qualifica "
    "dell'arciere potrebbero non essere aggiornati");

// The register before the update: card 74307 as an earlier update left him, and card 1, whom the
// sheet does not list.
class ListedArchersKept : public ::testing::Test {
  protected:
    ListedArchersKept() {
        exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CC, AR_NCC, "
                            "AR_DATACC, AR_CS, AR_INSERT, AR_MODIF, AR_UPDATED) values (:T, "
                            "'VECCHIO', 'NOME', 1, 5, '2001-02-03', 0, 0, 0, 1)"),
             {kCard});
        exec(
            QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT, "
                           "AR_MODIF, AR_UPDATED) values (1, 'SCOMPARSO', 0, 0, 0, 1)"));
    }
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(database.connection(), sql, values);
    }
    // surname|capocaccia flag|number|date|updated, "-" when the archer is gone
    QString archer(qint64 card) {
        const QVariant v = storedValue(
            database.connection(),
            QStringLiteral("select AR_COGNOME || '|' || AR_CC || '|' || coalesce(AR_NCC, '-') || "
                           "'|' || coalesce(AR_DATACC, '-') || '|' || AR_UPDATED from ARCIERI "
                           "where AR_TESSERA = :T"),
            {card});
        return v.isNull() ? QStringLiteral("-") : v.toString();
    }
    // A write of card 74307 that the database refuses, as it would refuse a row that another
    // computer holds: the reset before the pass still goes through.
    void refuseTheWriteOfTheCard() {
        exec(QStringLiteral("create exception E_PROVA 'scrittura rifiutata'"));
        exec(
            QStringLiteral("create trigger T_PROVA for ARCIERI before update as begin if "
                           "(new.AR_TESSERA = 74307 and new.AR_UPDATED = 1) then exception "
                           "E_PROVA; end"));
    }
    CliOutcome updateFromTheCommandLine(const QString& path) {
        database.connection().close();  // the embedded engine: one process holds the file
        return runCliProcess({QStringLiteral("update-archers"), path, QStringLiteral("--overwrite"),
                              QStringLiteral("--delete-missing"), QStringLiteral("--database"),
                              database.path()});
    }

    TestDatabase database;
    QTemporaryDir dir;
};

// A qualification number the register cannot hold fails that block only: the archer is updated,
// keeps his former number, and is not offered for deletion.
TEST_F(ListedArchersKept, AQualificationNumberTooLargeFailsItsBlockAndTheRowGoesOn) {
    for (const char* format : {"xls", "xlsx"}) {
        SCOPED_TRACE(format);
        exec(QStringLiteral("update ARCIERI set AR_COGNOME = 'VECCHIO', AR_NCC = 5 where "
                            "AR_TESSERA = :T"),
             {kCard});
        const QString path = sampleWithHugeNumber(dir.path(), format);
        database.connection().close();
        TData data(database.path());
        data.DataModuleCreate();
        ScriptedPrompter user;
        data.setPrompter(&user);
        user.expectAsk(
                QStringLiteral("Ci sono 1 arcieri che non sono stati aggiornati: Eliminarli?"),
                QStringLiteral("Attenzione"), ui::Button::Yes)
            .expectReminderWith(kQualificationLine);
        federation::NoProgress progress;
        const auto r =
            ArcherRegisterUpdate(data, user, progress).run(path, ManualChanges::Overwrite);
        EXPECT_EQ(r.deleted, 1);
        EXPECT_EQ(archer(kCard), QStringLiteral("MORELLI|1|5|1996-02-10|1"));
        EXPECT_EQ(archer(1), QStringLiteral("-"));
        // (card 1 back for the next format)
        exec(
            QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT, "
                           "AR_MODIF, AR_UPDATED) values (1, 'SCOMPARSO', 0, 0, 0, 1)"));
    }
}

// Whatever makes a listed archer's row fail, "delete the missing" leaves him in the register;
// through the command line, as a club runs it.
struct Failure {
    const char* name;
    bool refused;  // the database refuses the archer's row; else the number too large
    QString line;  // on standard error
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

class ListedArchersKeptFromTheCommandLine : public ListedArchersKept,
                                            public ::testing::WithParamInterface<Failure> {};

TEST_P(ListedArchersKeptFromTheCommandLine, DeletingTheMissingNeverDeletesAnArcherTheSheetLists) {
    if (GetParam().refused) refuseTheWriteOfTheCard();
    const CliOutcome r = updateFromTheCommandLine(sampleWithHugeNumber(dir.path(), "xls"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(GetParam().line)) << r.err.toStdString();
    // the engine's own refusal comes with the sheet's row
    if (GetParam().refused) EXPECT_TRUE(r.err.contains(QStringLiteral("Riga 4 del file.")));
    // read, inserted, updated, skipped, failed, deleted: only card 1 is deleted
    EXPECT_EQ(cliprocess::lines(r.out).value(1).split(u'\t').value(5), QStringLiteral("1"));
    EXPECT_EQ(archer(1), QStringLiteral("-"));
    EXPECT_EQ(archer(kCard), GetParam().refused ? QStringLiteral("VECCHIO|1|5|2001-02-03|0")
                                                : QStringLiteral("MORELLI|1|5|1996-02-10|1"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ListedArchersKeptFromTheCommandLine,
    ::testing::Values(
        Failure{"QualificationNumberTooLarge", false, kQualificationLine},
        Failure{"RowRefusedByTheDatabase", true,
                QString::fromUtf8("Si è verificato un errore inatteso durante l'importazione "
                                  "della tessera N°74307: I dati dell'arciere potrebbero non "
                                  "essere aggiornati")}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
