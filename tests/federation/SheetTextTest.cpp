/*
 * Runs the federation's imports on small made-up spreadsheets and checks what reaches the database
 * and what the user is told. The row builders fill the cells, the fixture writes them to an .xlsx
 * file, an import reads that file, and the test queries the stored rows and the last reminder. A
 * test keeps one database throughout, so later steps can build on rows left by earlier ones.
 * Expected questions and reminders are scripted before the import that raises them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "competition/RandomSource.h"
#include "core/Data.h"
#include "federation/ArcherRegisterUpdate.h"
#include "federation/CompanyRegisterUpdate.h"
#include "federation/EntrantImport.h"
#include "support/ScriptedPrompter.h"
#include "support/SheetMaker.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// What the federation's sheets bring in as a real club gets them: codes with blanks around them,
// names with letters the database's code page lacks, numbers the database cannot hold.

namespace {

using federation::ArcherRegisterUpdate;
using federation::ManualChanges;

// Row 1 of a file is this heading, which is why the first data row is reported as "Riga 2".
QVariantList heading(int columns) {
    QVariantList row;
    for (int c = 1; c <= columns; ++c) row << QStringLiteral("Colonna %1").arg(c);
    return row;
}

// A row of the federation's archer sheet (24 columns); ncc the captain-hunter's number.
QVariantList archerRow(qint64 card, const QString& surname, const QString& klass = "SEM",
                       const QString& company = "07AR", const QVariant& ncc = {}) {
    // Starts as 24 invalid variants, so a position not set below stays an empty cell while the row
    // keeps its full width.
    QVariantList row(24);
    row[0] = card;
    row[1] = surname;
    row[2] = QStringLiteral("NOME");
    row[3] = klass;
    row[4] = company;
    if (ncc.isValid()) {
        row[5] = QStringLiteral("SI");
        row[6] = ncc;
    }
    row[23] = QStringLiteral("ASSOCIATIVA");
    return row;
}

// A row of the sign-up sheet (10 columns).
QVariantList signUp(qint64 card, const QString& klass, const QString& category) {
    // Ten cells in sheet order. The last test appends two more to the returned list to get a sheet
    // of 12 columns.
    return {QStringLiteral("CONFERMATO"),
            card,
            QStringLiteral("COGNOME"),
            QStringLiteral("NOME"),
            QStringLiteral("07AR"),
            klass,
            category,
            QVariant(),
            QStringLiteral("x"),
            QStringLiteral("x")};
}

// A row of the short company sheet (13 columns).
QVariantList companyRow(const QString& code, const QString& name) {
    QVariantList row;
    // Filler goes in first so that all 13 columns hold something; the assignments after the loop
    // replace C1, C2 and C11.
    for (int c = 1; c <= 13; ++c) row << QStringLiteral("C%1").arg(c);
    row[0] = code;
    row[1] = name;
    row[10] = QStringLiteral("NO");
    return row;
}

class SheetTextTest : public ::testing::Test {
  protected:
    SheetTextTest() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
    }
    // The first sheet of a test is foglio1.xlsx, the next foglio2.xlsx, so two runs in one test do
    // not share a file. The name matters: the last test expects it inside a question.
    QString sheet(const QVector<QVariantList>& rows) {
        const QString path = dir.filePath(QStringLiteral("foglio%1.xlsx").arg(++m_sheets));
        makeXlsx(path, rows);
        return path;
    }
    QVariant stored(const QString& sql, const QVariantList& values = {}) {
        return storedValue(data.dbTrivola, sql, values);
    }
    // what the last reminder said
    QString reminder() const {
        const QStringList& log = user.log();
        return log.isEmpty() ? QString() : log.last();
    }

    // Declaration order counts: data is built from database.path() and is handed the address of
    // user, so both stand before it and are destroyed after it.
    TestDatabase database;
    ScriptedPrompter user;
    TData data;
    QTemporaryDir dir;
    federation::NoProgress progress;
    int m_sheets = 0;
};

TEST_F(SheetTextTest, CodesAreStoredWithoutTheBlanksAroundThem) {
    // the archer register: class and company
    ArcherRegisterUpdate(data, user, progress)
        .run(sheet({heading(24), archerRow(10, QStringLiteral("ROSSI"), QStringLiteral("SEM "),
                                           QStringLiteral(" 07AR "))}),
             ManualChanges::Overwrite);
    // The brackets and the bar make stray blanks visible: an untrimmed company would give [SEM|
    // 07AR ].
    EXPECT_EQ(stored(QStringLiteral("select '[' || AR_LASTCLA || '|' || AR_COMPAGNIA || ']' from "
                                    "ARCIERI where AR_TESSERA = 10"))
                  .toString(),
              QStringLiteral("[SEM|07AR]"));

    // the company register: the code
    federation::CompanyRegisterUpdate(data, user, progress)
        .run(sheet({heading(13), companyRow(QStringLiteral("07XY "), QStringLiteral("Arcieri"))}),
             ManualChanges::Overwrite);
    EXPECT_EQ(stored(QStringLiteral("select '[' || CO_SIGLA || ']' from COMPAGNIE")).toString(),
              QStringLiteral("[07XY]"));

    // the entrant import: class and category
    execSql(data.dbTrivola,
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                           "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, 'Gara', 100, "
                           "10, 0, 0, 0)"));
    // Archer 10 is already there from the first import of this test; 11 is added so that both
    // sign-ups have their archer.
    execSql(data.dbTrivola, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, "
                                           "AR_INSERT) values (11, 'VERDI', 0, 1)"));
    // The import works inside this transaction, but the test owns it and commits it before the
    // entrants are read back.
    db::Transaction trGara(data.dbTrivola, db::TxMode::ReadCommitted);
    competition::SeededRandom random{3};
    federation::EntrantImport import(data, trGara, user, random);
    const auto result = import.ImportEntrants(
        1,
        sheet({heading(10), signUp(10, QStringLiteral("SEM "), QStringLiteral("RI ")),
               signUp(11, QStringLiteral(" SEM"), QStringLiteral(" AS "))}),
        federation::ImportOptions{}, progress);
    EXPECT_EQ(result.entered, 2);
    EXPECT_TRUE(result.report.isEmpty()) << result.report.join(u'\n').toStdString();
    trGara.commit();
    // The inner query sorts by card, so 10 comes before 11 and the joined text has a fixed order.
    EXPECT_EQ(stored(QStringLiteral("select list('[' || IS_CLASSE || '|' || IS_CATEG || ']', ' ') "
                                    "from (select IS_CLASSE, IS_CATEG from ISCRITTI order by "
                                    "IS_TESSERA)"))
                  .toString(),
              QStringLiteral("[SEM|RI] [SEM|AS]"));
    EXPECT_TRUE(user.done());
}

TEST_F(SheetTextTest, LettersTheDatabaseLacksBecomeTheClosestOnesAndTheRowIsReported) {
    // Ł and ź are missing from the code page and turn into L and z, while ó stays, giving Lódz. An
    // emoji has no near letter and is dropped, leaving the blank before it. E followed by the
    // combining grave U+0300 is joined into È, which the code page holds, so that row has nothing
    // to report.
    struct Case {
        const char* name;
        QString surname;
        QString stored;
        QString named;  // the characters the report names; empty: nothing to report
    } cases[] = {
        {"a Polish city", QString::fromUtf8("Łódź"), QString::fromUtf8("Lódz"),
         QString::fromUtf8("Ł (U+0141), ź (U+017A)")},
        {"a Polish name in capitals", QString::fromUtf8("ŁUKASZ"), QStringLiteral("LUKASZ"),
         QString::fromUtf8("Ł (U+0141)")},
        {"an emoji", QString::fromUtf8("ROSSI 🏹"), QStringLiteral("ROSSI "),
         QString::fromUtf8("🏹 (U+1F3F9)")},
        {"a text the code page holds", QString::fromUtf8("Niccolò d'Aragona €"),
         QString::fromUtf8("Niccolò d'Aragona €"), QString()},
        {"an accent written apart from its letter", QStringLiteral("SILVE\u0300STRI"),
         QString::fromUtf8("SILVÈSTRI"), QString()},
    };
    QVector<QVariantList> rows{heading(24)};
    // The heading is already in rows, so the size is 1 for the first case and its card is 101; the
    // loop below finds it again as row 2 plus 99.
    for (const Case& c : cases) rows << archerRow(rows.size() + 100, c.surname);
    user.expectReminderWith(QStringLiteral("Riga 2: "));
    ArcherRegisterUpdate(data, user, progress).run(sheet(rows), ManualChanges::Overwrite);
    const QString report = reminder();
    int row = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 card = row + 99;
        EXPECT_EQ(
            stored(QStringLiteral("select AR_COGNOME from ARCIERI where AR_TESSERA = :T"), {card})
                .toString(),
            c.stored);
        const QString line = QStringLiteral("Riga %1: ").arg(row);
        // Works both ways: rows 2 to 4 must appear in the report, rows 5 and 6 must not.
        EXPECT_EQ(report.contains(line), !c.named.isEmpty()) << report.toStdString();
        if (!c.named.isEmpty()) {
            // Cuts the report down to this row's line, so that a match cannot come from another
            // row with the same letter, such as Ł in rows 2 and 3.
            const QString said = report.mid(report.indexOf(line)).section(u'\n', 0, 0);
            EXPECT_TRUE(said.contains(c.named)) << said.toStdString();
            EXPECT_TRUE(said.contains(c.surname)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("\"%1\"").arg(c.stored)))
                << said.toStdString();
        }
        ++row;
    }
    EXPECT_FALSE(report.contains(u'?')) << report.toStdString();
    EXPECT_TRUE(user.done());

    // the company register reports alike
    user.expectReminderWith(QString::fromUtf8("Riga 2: il testo \"Arcieri di Łódź\""));
    federation::CompanyRegisterUpdate(data, user, progress)
        .run(sheet({heading(13),
                    companyRow(QStringLiteral("07LO"), QString::fromUtf8("Arcieri di Łódź"))}),
             ManualChanges::Overwrite);
    EXPECT_EQ(stored(QStringLiteral("select CO_DESCRI from COMPAGNIE")).toString(),
              QString::fromUtf8("Arcieri di Lódz"));
    EXPECT_TRUE(user.done());
}

// What the program writes to its log while it lives.
class LogCapture {
  public:
    // Qt takes a plain function pointer as handler, so the texts go into a static list and not
    // into the object. That list outlives a capture and is therefore cleared here; the handler
    // that was in place is kept for the destructor to put back.
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::keep)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList& lines() {
        static QStringList kept;
        return kept;
    }

  private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) {
        lines() << text;
    }
    QtMessageHandler m_previous;
};

TEST_F(SheetTextTest, ANumberTheDatabaseCannotHoldNamesItsRow) {
    LogCapture log;
    const QStringList& logged = LogCapture::lines();
    // a butt number past the register's column (a qualification number of the archer sheet
    // would fail only its own block, which the update checks before the database)
    execSql(data.dbTrivola,
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                           "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, 'Gara', 100, "
                           "10, 0, 0, 0)"));
    // Both archers exist beforehand, so a missing archer cannot be what refuses row 3.
    for (const qint64 card : {10, 11})
        execSql(data.dbTrivola,
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, "
                               "AR_CS, AR_INSERT) values (:T, 'ROSSI', 0, 1)"),
                {card});
    QVariantList huge = signUp(11, QStringLiteral("SEM"), QStringLiteral("AS"));
    // 1099511627776 is 2 to the power of 40, well past the 2147483647 that a signed 32-bit integer
    // can hold. The two extra cells bring the row from 10 to 12 columns.
    huge << QStringLiteral("1099511627776") << QString();
    // The sheet is 12 columns wide, which raises this question; the answer has to be Yes for the
    // import to go on and reach the bad number.
    user.expectAsk(QStringLiteral("Il file foglio1.xlsx non sembra nel formato originale FIARC: ha "
                                  "12 colonne invece di 11. Verificare che i primi undici campi "
                                  "coincidano con quelli originali FIARC\rContinuare "
                                  "l'importazione?"),
                   QStringLiteral("Verifica formato file"), ui::Button::Yes);
    user.expectReminderWith(QStringLiteral("Riga 3 del file."));
    db::Transaction trGara(data.dbTrivola, db::TxMode::ReadCommitted);
    competition::SeededRandom random{3};
    federation::EntrantImport import(data, trGara, user, random);
    // Row 1 is the heading and row 2 the good entrant, so the huge number sits in row 3. Its
    // failure must not undo the entrant before it.
    const auto result = import.ImportEntrants(
        1,
        sheet({heading(12),
               signUp(10, QStringLiteral("SEM"), QStringLiteral("AS")) << QVariant() << QVariant(),
               huge}),
        federation::ImportOptions{}, progress);
    EXPECT_EQ(result.entered, 1);
    const QString report = reminder();
    const qsizetype where = report.indexOf(QStringLiteral("Riga 3 del file."));
    const qsizetype italian = report.indexOf(QString::fromUtf8("Un numero è fuori dai limiti"));
    // A missing text gives -1. Without the Italian sentence, where could not be both at least 0
    // and below -1, so this condition checks that both texts are there and that the row comes
    // first.
    EXPECT_TRUE(where >= 0 && where < italian) << report.toStdString();
    // the engine's words are for the log, not for the volunteer's list
    EXPECT_FALSE(report.contains(QStringLiteral("out of range"))) << report.toStdString();
    EXPECT_TRUE(logged.join(u'\n').contains(QStringLiteral("out of range")))
        << logged.join(u'\n').toStdString();
    EXPECT_TRUE(user.done());
}

}  // namespace
