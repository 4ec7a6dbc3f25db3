/*
 * Feeds sheets to the archer and company register updates and compares the stored rows, the
 * returned counts and the messages shown to the user. Most sheets are built cell by cell, the
 * others are samples kept in several formats. A test first stores the rows it needs and tells the
 * scripted user which questions and reminders to expect, and only then runs the update, because
 * the prompts come during the run. Stored rows are read back as one joined string, so one
 * comparison covers many columns. Tests that repeat an update for several formats or answers take
 * a new database each time, since their counts depend on what the register held before.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include "core/Data.h"
#include "federation/ArcherRegisterUpdate.h"
#include "federation/CompanyRegisterUpdate.h"
#include "platform/dataset/Errors.h"
#include "support/ScriptedPrompter.h"
#include "support/SheetMaker.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

using federation::ArcherRegisterUpdate;
using federation::CompanyRegisterUpdate;
using federation::ManualChanges;

// The file name goes into %1 and the number of columns found into %2, so the two arg() calls must
// come in that order.
const QString kLayout = QString::fromUtf8("Attenzione, il file %1 non è nel formato atteso: il "
                                          "foglio della federazione ha 24 colonne, questo ne ha "
                                          "%2.");
const QString kDeleteCaption = QStringLiteral("Attenzione");

QString sample(const QString& name) {
    return QDir(QStringLiteral(TRIVOLA_SAMPLES)).filePath(name);
}

// One qualification's three cells: flag, number, date.
struct Qualification {
    // Left out, the three stay invalid variants, which stand for empty cells.
    QVariant flag, number, date;
};

// A row of the federation's archer sheet (24 columns).
QVariantList archerRow(const QVariant& card, const QString& surname, const QString& klass,
                       const QString& company, const Qualification& cc = {},
                       const Qualification& cs = {}, const Qualification& is = {},
                       const QString& cardType = QStringLiteral("ASSOCIATIVA")) {
    // Cells not set below stay invalid, that is empty, but the row keeps its full width of 24.
    QVariantList row(24);
    row[0] = card;
    row[1] = surname;
    row[2] = QStringLiteral("NOME");
    row[3] = klass;
    row[4] = company;
    // The starts count from zero: cc fills 5 to 7, cs 14 to 16 and is 17 to 19. On the sheet,
    // counted from one, these are columns 6 to 8, 15 to 17 and 18 to 20.
    for (const auto& [q, first] : {std::pair{cc, 5}, std::pair{cs, 14}, std::pair{is, 17}}) {
        row[first] = q.flag;
        row[first + 1] = q.number;
        row[first + 2] = q.date;
    }
    row[23] = cardType;
    return row;
}

// The tests make the heading as wide as the rows below it, since the number of columns decides
// whether a sheet is accepted.
QVariantList heading(int columns) {
    QVariantList row;
    for (int c = 1; c <= columns; ++c) row << QStringLiteral("Colonna %1").arg(c);
    return row;
}

class RegisterUpdateTest : public ::testing::Test {
  protected:
    // Members are built in the order of their declaration, so the database file is there before
    // data gets its path.
    RegisterUpdateTest() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
    }
    // The qualification is filled with 77 and 2001-02-03, values the sheets here do not use, so a
    // row left alone is easy to recognise.
    void addArcher(qint64 card, const QString& surname, int modif, int updated = 1) {
        execSql(data.dbTrivola,
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                               "AR_INSERT, AR_MODIF, AR_UPDATED, AR_NCS, AR_DATACS) values (:T, "
                               ":S, 'VECCHIO', 1, 0, :M, :U, 77, '2001-02-03')"),
                {card, surname, modif, updated});
    }
    QVariant stored(const QString& sql, const QVariantList& values = {}) {
        return storedValue(data.dbTrivola, sql, values);
    }
    // Gives surname, class, company, cs flag, number, date, AR_MODIF, AR_UPDATED and AR_INSERT,
    // with "-" for null where coalesce is used. Concatenating a null gives null in SQL, so a null
    // surname, AR_CS or AR_INSERT empties the whole string, as a missing archer does.
    QString archer(qint64 card) {
        return stored(
                   QStringLiteral("select AR_COGNOME || '|' || coalesce(AR_LASTCLA, '-') || '|' "
                                  "|| coalesce(AR_COMPAGNIA, '-') || '|' || AR_CS || '|' || "
                                  "coalesce(AR_NCS, '-') || '|' || coalesce(AR_DATACS, '-') || "
                                  "'|' || coalesce(AR_MODIF, '-') || '|' || coalesce(AR_UPDATED, "
                                  "'-') || '|' || AR_INSERT from ARCIERI where AR_TESSERA = :T"),
                   {card})
            .toString();
    }
    // The counter goes up before the name is made, so afterwards m_sheets is the number of the
    // latest sheet; the layout test uses it to rebuild the file name.
    QString sheet(const QVector<QVariantList>& rows) {
        const QString path = dir.filePath(QStringLiteral("foglio%1.xlsx").arg(++m_sheets));
        makeXlsx(path, rows);
        return path;
    }
    ArcherRegisterUpdate::Result updateArchers(const QString& path, ManualChanges answer) {
        return ArcherRegisterUpdate(data, user, progress).run(path, answer);
    }

    TestDatabase database;
    // Declared before data, so the prompter that data points to is destroyed after it.
    ScriptedPrompter user;
    TData data;
    QTemporaryDir dir;
    federation::NoProgress progress;
    int m_sheets = 0;
};

TEST_F(RegisterUpdateTest, OnlyTheFederationsColumnCountIsReadAndARefusalChangesNothing) {
    addArcher(5, QStringLiteral("MANUALE"), 1);
    // One column too few and one too many, the nearest widths on either side of 24.
    for (const int columns : {23, 25}) {
        SCOPED_TRACE(columns);
        QVariantList row =
            archerRow(10, QStringLiteral("ROSSI"), QStringLiteral("SEM"), QStringLiteral("07ARCO"));
        // Resizing to 23 cuts off the card type, and to 25 adds an empty cell. The text put in the
        // last cell makes sure the sheet really reaches that width.
        row.resize(columns);
        row[columns - 1] = QStringLiteral("x");
        try {
            updateArchers(sheet({heading(columns), row}), ManualChanges::Overwrite);
            // Reached only when the update did not throw; without it an accepted sheet would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ds::UserError& e) {
            // the file by its name, the columns expected and those found
            EXPECT_TRUE(e.message().startsWith(
                kLayout.arg(QStringLiteral("foglio%1.xlsx").arg(m_sheets)).arg(columns)))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("nessuna modifica")));
        }
        // Still the one archer added above: card 10 from the refused sheet was not stored.
        EXPECT_EQ(stored(QStringLiteral("select count(*) from ARCIERI")).toLongLong(), 1);
        // the reset of the manual marks went back with the rest
        EXPECT_EQ(archer(5), QStringLiteral("MANUALE|-|-|1|77|2001-02-03|1|1|0"));
    }
}

TEST_F(RegisterUpdateTest, RowsAreInsertedWithFlagWordsDatesAndTheirProblemsListed) {
    const QDate d(2019, 6, 5);
    // The flag counts as yes for SI, Vero or true, with case and surrounding blanks ignored; "X",
    // "1" and an empty cell mean no, and number and date are then not stored. With the impossible
    // date 31/02/2020 the flag is stored, but the number 9 is lost along with the date, giving
    // "1|-|-". Long texts are cut: "SEMX" becomes "SEM" and "0123456789" becomes "012345".
    struct Case {
        const char* name;
        QVariantList row;
        const char* stored;  // "" when the row is not stored
    } cases[] = {
        {"SI with number and date cell", archerRow(101, "A", "SEM", "07ARCO", {}, {"SI", 12, d}),
         "A|SEM|07ARCO|1|12|2019-06-05|0|1|1"},
        {"si with blanks, date as text",
         archerRow(102, "B", "SEF", "03TSZF", {}, {" si ", 13, "05/06/2019"}),
         "B|SEF|03TSZF|1|13|2019-06-05|0|1|1"},
        {"Vero", archerRow(103, "C", "CAM", "X", {}, {"Vero", {}, {}}), "C|CAM|X|1|-|-|0|1|1"},
        {"true", archerRow(104, "D", "CAM", "X", {}, {"true", {}, {}}), "D|CAM|X|1|-|-|0|1|1"},
        {"X is no", archerRow(105, "E", "CAM", "X", {}, {"X", 5, d}), "E|CAM|X|0|-|-|0|1|1"},
        {"1 is no", archerRow(106, "F", "CAM", "X", {}, {"1", 5, d}), "F|CAM|X|0|-|-|0|1|1"},
        {"empty is no", archerRow(107, "G", "CAM", "X"), "G|CAM|X|0|-|-|0|1|1"},
        {"an impossible date keeps what was there",
         archerRow(108, "H", "CAM", "X", {}, {"SI", 9, "31/02/2020"}), "H|CAM|X|1|-|-|0|1|1"},
        {"a card given as text", archerRow("109", "I", "SCM", "X"), "I|SCM|X|0|-|-|0|1|1"},
        {"long texts cut to the column", archerRow(110, "J", "SEMX", "0123456789"),
         "J|SEM|012345|0|-|-|0|1|1"},
        {"an empty row", QVariantList(24), ""},
        {"a card that is no number", archerRow("ABC", "K", "SEM", "X"), ""},
    };
    QVector<QVariantList> rows{heading(24)};
    for (const Case& c : cases) rows << c.row;
    const QString path = sheet(rows);
    // The lines follow the order of the sheet. Card 108 gives one line for its failed block, card
    // ABC two: the general message and the cause.
    user.expectReminder(
        {QString::fromUtf8("Si è verificato un errore durante l'aggiornamento della qualifica di "
                           "caposquadra della tessera N° 108: I dati relativi la qualifica "
                           "dell'arciere potrebbero non essere aggiornati"),
         QString::fromUtf8("Si è verificato un errore inatteso durante l'importazione della "
                           "tessera N°ABC: I dati dell'arciere potrebbero non essere aggiornati"),
         QString::fromUtf8("Errore:'ABC' non è un numero di tessera")});
    const ArcherRegisterUpdate::Result r = updateArchers(path, ManualChanges::Overwrite);
    // the empty row is no row: read, counted or reported
    EXPECT_EQ(r.rows, 11);
    // Of the twelve cases, the empty row is not counted and ABC fails, which leaves ten. Card 108
    // is among the inserted ones, as only its qualification went wrong.
    EXPECT_EQ(r.inserted, 10);
    EXPECT_EQ(r.failed, 1);
    // The stored cases carry the cards 101 to 110 in order, and the counter moves on only for
    // them. A new case that is stored has to take the next number in its place, or the later ones
    // are compared with the wrong archer.
    qint64 card = 101;
    for (const Case& c : cases) {
        if (QByteArray(c.stored).isEmpty()) continue;
        EXPECT_EQ(archer(card++).toStdString(), std::string(c.stored)) << c.name;
    }
}

TEST_F(RegisterUpdateTest, KeepingOrOverwritingTheChangesMadeByHand) {
    for (const ManualChanges answer : {ManualChanges::Keep, ManualChanges::Overwrite}) {
        const bool keep = answer == ManualChanges::Keep;
        SCOPED_TRACE(keep ? "keep" : "overwrite");
        // Each answer starts from a fresh register, because the first pass already deletes and
        // updates rows.
        TestDatabase db;
        ScriptedPrompter answers;
        TData module(db.path());
        module.DataModuleCreate();
        // AR_UPDATED starts at 1 for each archer, so the offer to delete has to come from this
        // run's own marking and not from the stored value.
        const auto add = [&module](qint64 card, const char* surname, int modif) {
            execSql(module.dbTrivola,
                    QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT, "
                                   "AR_MODIF, AR_UPDATED) values (:T, :S, 0, 0, :M, 1)"),
                    {card, QString::fromLatin1(surname), modif});
        };
        add(0, "ZERO", 0);         // never reset, never deleted
        add(1, "A MANO", 1);       // listed, changed by hand
        add(2, "SOLO A MANO", 1);  // not listed, changed by hand
        add(3, "SCOMPARSO", 0);    // not listed
        const QString path =
            dir.filePath(keep ? QStringLiteral("k.xlsx") : QStringLiteral("o.xlsx"));
        makeXlsx(path, {heading(24), archerRow(1, QStringLiteral("FEDERAZIONE"),
                                               QStringLiteral("SEM"), QStringLiteral("07ARCO"))});
        // only those the update could overwrite are offered for deletion
        answers.expectAsk(
            QStringLiteral("Ci sono %1 arcieri che non sono stati aggiornati: Eliminarli?")
                .arg(keep ? 1 : 2),
            kDeleteCaption, ui::Button::Yes, ui::Button::Yes | ui::Button::No, ui::Icon::Question);
        federation::NoProgress none;
        const auto r = ArcherRegisterUpdate(module, answers, none).run(path, answer);
        // With Keep, card 1 is skipped and only card 3 is deleted, as card 2 is protected by its
        // manual mark. With Overwrite that protection is gone: card 1 is updated, cards 2 and 3
        // are deleted.
        EXPECT_EQ(r.skipped, keep ? 1 : 0);
        EXPECT_EQ(r.deleted, keep ? 1 : 2);
        // An archer who is gone gives an empty string, which is what the comparisons with
        // QString() test for.
        auto surname = [&module](qint64 card) {
            return storedValue(
                       module.dbTrivola,
                       QStringLiteral("select AR_COGNOME from ARCIERI where AR_TESSERA = :T"),
                       {card})
                .toString();
        };
        EXPECT_EQ(surname(0), QStringLiteral("ZERO"));
        EXPECT_EQ(surname(1), keep ? QStringLiteral("A MANO") : QStringLiteral("FEDERAZIONE"));
        EXPECT_EQ(surname(2), keep ? QStringLiteral("SOLO A MANO") : QString());
        EXPECT_EQ(surname(3), QString());
    }
}

TEST_F(RegisterUpdateTest, AnsweringNoToTheDeletionLeavesTheArchersNotUpdated) {
    // Card 0 is not on the sheet either, yet the question speaks of one archer: it is left out of
    // the count.
    addArcher(0, QStringLiteral("ZERO"), 0);
    addArcher(7, QStringLiteral("SCOMPARSO"), 0);
    user.expectAsk(QStringLiteral("Ci sono 1 arcieri che non sono stati aggiornati: Eliminarli?"),
                   kDeleteCaption, ui::Button::No);
    // a sheet with its headings only
    updateArchers(sheet({heading(24)}), ManualChanges::Overwrite);
    // Both archers began with AR_UPDATED at 1. The run resets the mark and gives it back only to
    // listed archers, so card 7 ends at 0 and stays in the register after the No; card 0 is passed
    // over by the reset and keeps its 1.
    EXPECT_EQ(stored(QStringLiteral("select AR_UPDATED from ARCIERI where AR_TESSERA = 7")), 0);
    EXPECT_EQ(stored(QStringLiteral("select AR_UPDATED from ARCIERI where AR_TESSERA = 0")), 1);
}

TEST_F(RegisterUpdateTest, TheArcherSamplesGiveTheSameRegisterInEveryFormat) {
    QStringList registers;
    for (const char* name : {"arcieri.xls", "arcieri.xlsx", "arcieri.ods"}) {
        SCOPED_TRACE(name);
        TestDatabase db;
        TData module(db.path());
        module.DataModuleCreate();
        ScriptedPrompter answers;
        answers.expectReminderWith(QStringLiteral("tessera N°ABC"));
        federation::NoProgress none;
        const auto r = ArcherRegisterUpdate(module, answers, none)
                           .run(sample(QString::fromLatin1(name)), ManualChanges::Overwrite);
        // the rows that hold a cell
        EXPECT_EQ(r.rows, 201);
        // The register starts empty, so a row is either inserted or failed and the two counts must
        // cover all that was read.
        EXPECT_EQ(r.inserted + r.failed, 201);
        db::Transaction tr(module.dbTrivola, db::TxMode::ReadCommitted);
        // Ordered by card, so that the joined text depends on the data and not on the order in
        // which rows were stored.
        db::Query all(tr, QStringLiteral("select * from ARCIERI order by AR_TESSERA"));
        QStringList lines;
        for (all.open(); !all.eof(); all.next()) {
            QStringList cells;
            // Every column is taken, so a difference between the formats in a field no other test
            // looks at is noticed too.
            for (int i = 0; i < all.columns().size(); ++i) cells << all.value(i).toString();
            lines << cells.join(u'|');
        }
        registers << lines.join(u'\n');
        EXPECT_EQ(lines.size(), r.inserted);
    }
    // Two comparisons are enough: if the first equals the second and the second the third, all
    // three are the same.
    EXPECT_EQ(registers[0], registers[1]);
    EXPECT_EQ(registers[1], registers[2]);
}

QVariantList companyRow(int columns, const QString& code, const QVariant& affiliation,
                        const QString& courses) {
    QVariantList row;
    // Each cell holds its own column number counted from one, so a stored "C5" shows that the
    // value was read from column 5.
    for (int c = 1; c <= columns; ++c) row << QStringLiteral("C%1").arg(c);
    row[0] = code;
    // In the 16 column layout the affiliation is in column 11 and the courses in column 14. In the
    // short one column 11 holds the courses, there is no affiliation, and that argument is
    // ignored.
    if (columns == 16) {
        row[10] = affiliation;
        row[13] = courses;
    } else {
        row[10] = courses;
    }
    return row;
}

TEST_F(RegisterUpdateTest, CompaniesOfBothLayoutsWithTheirDatesAndCourses) {
    execSql(
        data.dbTrivola,
        QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, CO_INDIRI, CO_CAP, CO_AFFIL, "
                       "CO_MODIF) values ('OLD13', 'vecchia', 'VIA VECCHIA', '00100', "
                       "'2000-01-01', 1)"));
    // Gives description, address, postal code, affiliation date, courses, city, URL and CO_MODIF,
    // with "-" for null in the middle six.
    auto company = [this](const char* code) {
        return stored(QStringLiteral("select CO_DESCRI || '|' || coalesce(CO_INDIRI, '-') || '|' "
                                     "|| coalesce(CO_CAP, '-') || '|' || coalesce(CO_AFFIL, '-') "
                                     "|| '|' || coalesce(CO_CORSI, '-') || '|' || "
                                     "coalesce(CO_CITTA, '-') || '|' || coalesce(CO_URL, '-') || "
                                     "'|' || CO_MODIF from COMPAGNIE where CO_SIGLA = :S"),
                      {QString::fromLatin1(code)})
            .toString();
    };
    // The three rows give the affiliation as a date, as a text that is no date and as an empty
    // cell, and write the courses flag in three ways.
    const QString full =
        sheet({heading(16), companyRow(16, "A16", QDate(2010, 3, 4), "SI"),
               companyRow(16, "B16", "non affiliata", "si"), companyRow(16, "C16", {}, " SI")});
    auto r = CompanyRegisterUpdate(data, user, progress).run(full, ManualChanges::Overwrite);
    EXPECT_EQ(r.inserted, 3);
    EXPECT_EQ(company("A16"), QStringLiteral("C2|C5|C7|2010-03-04|1|C6|C16|0"));
    // An affiliation that is no date is stored as 1900-01-01, and so is the empty one of C16. The
    // lower case "si" counts as yes.
    EXPECT_EQ(company("B16"), QStringLiteral("C2|C5|C7|1900-01-01|1|C6|C16|0"));
    // The blank before SI makes the courses flag a no. Here the word is not trimmed, unlike the
    // qualification flags of the archers.
    EXPECT_EQ(company("C16"), QStringLiteral("C2|C5|C7|1900-01-01|0|C6|C16|0"));

    // the short layout leaves address, postal code and affiliation as they were
    execSql(data.dbTrivola,
            QStringLiteral("update COMPAGNIE set CO_MODIF = 1 where CO_SIGLA = 'OLD13'"));
    const QString brief = sheet({heading(13), companyRow(13, "OLD13", {}, "NO")});
    r = CompanyRegisterUpdate(data, user, progress).run(brief, ManualChanges::Keep);
    EXPECT_EQ(r.skipped, 1);  // kept: changed by hand
    // The skipped row keeps its old values throughout, including the mark of the manual change.
    EXPECT_EQ(company("OLD13"), QStringLiteral("vecchia|VIA VECCHIA|00100|2000-01-01|-|-|-|1"));
    r = CompanyRegisterUpdate(data, user, progress).run(brief, ManualChanges::Overwrite);
    // City and URL now come from columns 5 and 13, where the long layout has them in 6 and 16.
    // Address, postal code and affiliation keep their old values, "NO" sets the courses to 0, and
    // the manual mark is cleared.
    EXPECT_EQ(company("OLD13"), QStringLiteral("C2|VIA VECCHIA|00100|2000-01-01|0|C5|C13|0"));

    // Widths between the two known layouts: neither may be taken for the short one with extra
    // cells or the long one cut short.
    for (const int columns : {14, 15}) {
        QVariantList row = companyRow(13, "X", {}, "");
        while (row.size() < columns) row << QStringLiteral("x");
        EXPECT_THROW(CompanyRegisterUpdate(data, user, progress)
                         .run(sheet({heading(columns), row}), ManualChanges::Overwrite),
                     ds::UserError);
    }
    // The refusal must come without storing the row, so the code X is not found after either
    // sheet.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from COMPAGNIE where CO_SIGLA = 'X'")), 0);
}

TEST_F(RegisterUpdateTest, TheCompanySamplesReadInEveryFormat) {
    for (const char* name :
         {"compagnie_16col.xls", "compagnie_16col.xlsx", "compagnie_16col.ods",
          "compagnie_13col.xls", "compagnie_13col.xlsx", "compagnie_13col.ods"}) {
        SCOPED_TRACE(name);
        TestDatabase db;
        TData module(db.path());
        module.DataModuleCreate();
        ScriptedPrompter answers;
        // (two company types longer than the register keeps, said once)
        answers.expectReminderWith(QString::fromUtf8("il tipo ha più di 10 caratteri"));
        federation::NoProgress none;
        const auto r = CompanyRegisterUpdate(module, answers, none)
                           .run(sample(QString::fromLatin1(name)), ManualChanges::Overwrite);
        // The samples differ in their contents, so no exact number is fixed; this only rules out a
        // run that reads nothing and still reports no failure.
        EXPECT_GT(r.inserted, 0);
        EXPECT_EQ(r.failed, 0);
        // The register was empty before the run, so the rows it holds now must be exactly those
        // counted as inserted.
        EXPECT_EQ(storedValue(module.dbTrivola, QStringLiteral("select count(*) from COMPAGNIE"))
                      .toLongLong(),
                  r.inserted);
    }
}

TEST_F(RegisterUpdateTest, TheKeepQuestionIsAskedOnlyWhenSomethingWasChangedByHand) {
    // No question has been announced to the scripted user here: with no manual change stored the
    // answer is Overwrite without asking.
    EXPECT_EQ(federation::AskKeepManualChanges(data, user, federation::Register::Archers),
              ManualChanges::Overwrite);
    addArcher(1, QStringLiteral("A MANO"), 1);
    const QString question = QStringLiteral(
        "I dati di alcuni arcieri sono stati modificati manualmente: Mantenere le modifiche "
        "manuali?\rRispondendo No i dati degli arcieri verranno aggiornati con quelli presenti nel "
        "database FIARC.");
    // Cancel has an answer of its own and is not treated as No, which would overwrite the manual
    // changes.
    const struct {
        ui::Button button;
        ManualChanges answer;
    } cases[] = {{ui::Button::Yes, ManualChanges::Keep},
                 {ui::Button::No, ManualChanges::Overwrite},
                 {ui::Button::Cancel, ManualChanges::Cancel}};
    // The same marked archer serves all three passes, so asking must leave his mark in place, or
    // the second pass would find nothing to ask about.
    for (const auto& c : cases) {
        user.expectAsk(question, QStringLiteral("Aggiornamento arcieri"), c.button);
        EXPECT_EQ(federation::AskKeepManualChanges(data, user, federation::Register::Archers),
                  c.answer);
    }
}

}  // namespace
