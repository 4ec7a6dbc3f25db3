/*
 * Sign-up sheets are imported into ISCRITTI, and ranking workbooks written out of it, against a
 * temporary database that each test fills for itself. The import cases build small sheets from
 * rows, script the answers the user will give, run the import and compare the stored rows as text.
 * The export fixture derives from the import one, so it starts from the same competition 1 and
 * archers 1 to 10 and adds entrants in different states. Expected dialogs are queued before the
 * call that raises them. The last test drives both operations through the competition window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "shell/GaraForm.h"
#include "competition/RandomSource.h"
#include "core/Data.h"
#include "federation/EntrantImport.h"
#include "federation/RankingExport.h"
#include "platform/dataset/Errors.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/XlsWorkbook.h"
#include "support/ScriptedPrompter.h"
#include "support/SheetMaker.h"
#include "support/Soffice.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

using federation::EntrantImport;
using federation::ImportOptions;
using federation::RankingExport;

// TRIVOLA_SAMPLES has to be defined by the build as a string literal, since QStringLiteral accepts
// nothing else.
QString sample(const QString& name) {
    return QDir(QStringLiteral(TRIVOLA_SAMPLES)).filePath(name);
}

// A row of the sign-up sheet: status, card, three names, class, category, partner, two unread
// columns, and (for the longer layout) butt and payment note.
QVariantList signUp(const QString& status, const QVariant& card, const QString& klass = "SEM",
                    const QString& category = "AS", const QVariant& partner = {},
                    const QVariant& butt = {}, const QVariant& note = {}) {
    // The row is built at its full twelve columns and cut afterwards, so the positions of the
    // first ten are the same in both layouts.
    QVariantList row{status,
                     card,
                     QStringLiteral("COGNOME"),
                     QStringLiteral("NOME"),
                     QStringLiteral("07ARCO"),
                     klass,
                     category,
                     partner,
                     QStringLiteral("x"),
                     QStringLiteral("x"),
                     butt,
                     note};
    // Only invalid variants count as not given. An empty QString is valid, so a row with a blank
    // butt or note keeps all twelve columns, while one that omits both shrinks to ten.
    if (!butt.isValid() && !note.isValid()) row.resize(10);
    return row;
}

QVariantList heading(int columns) {
    QVariantList row;
    for (int c = 1; c <= columns; ++c) row << QStringLiteral("Colonna %1").arg(c);
    return row;
}

// Holds one competition with id 1 and ten archers, and no entrants. Member order matters: data is
// built from database.path() and is given a pointer to user, so both are declared before it and
// outlive it, and trGara comes after the connection it runs on.
class EntrantImportTest : public ::testing::Test {
  protected:
    EntrantImportTest() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
        // The doubled quote stores L'Aquila with its apostrophe, and ascii_char(10) puts a real
        // line feed in the notes. The ranking export tests look for both in the workbook.
        execSql(
            data.dbTrivola,
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_LUOGO, GA_DATA, GA_TIPO, "
                           "GA_POSTI, GA_NUMPIAZZ, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, "
                           "GA_USA_SPEC_1, GA_USA_SPEC_2, GA_NOTE, GA_CAPICACCIA) values (1, "
                           "'Gara', 'L''Aquila', '2024-05-05', 1, 100, 10, 6, 4, 0, 0, 0, "
                           "'Ritrovo alle 8' || ascii_char(10) || 'Pranzo al sacco', 'ROSSI')"));
        // Cards outside 1 to 10 are unknown to the register, which is what makes 888 and 999
        // usable as missing archers. Card 1 has an apostrophe in its surname and is bound as a
        // parameter, so it needs no escaping here.
        for (int card = 1; card <= 10; ++card)
            execSql(data.dbTrivola,
                    QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                   "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, :C, 'NOME', "
                                   "'07ARCO', 0, 1)"),
                    {card, card == 1 ? QStringLiteral("D'ANGELO")
                                     : QStringLiteral("ARCIERE%1").arg(card)});
    }
    // The counter gives each sheet of a test its own name, starting at iscritti1.xlsx. A test that
    // expects a file name in a question depends on how many sheets it made before.
    QString sheet(const QVector<QVariantList>& rows) {
        const QString path = dir.filePath(QStringLiteral("iscritti%1.xlsx").arg(++m_sheets));
        makeXlsx(path, rows);
        return path;
    }
    // Each call gets a new EntrantImport, but trGara and random are the fixture's, so a second
    // import in a test goes on in the same transaction object and further along the random
    // sequence.
    EntrantImport::Result import(const QString& path, const ImportOptions& options) {
        EntrantImport i(data, trGara, user, random);
        return i.ImportEntrants(1, path, options, progress);
    }
    // card -> "paid|waiting|priority|partner|butt|note", as stored
    QMap<qint64, QString> entries() {
        // A separate transaction is used for reading, so the comparison rests on what the import
        // committed and not on trGara's own view.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // Concatenating a null makes the whole SQL string null, hence the coalesce on the columns
        // that may be empty. It also tells null, shown as "-", from an empty text. The last two
        // flags share one field: "1|0|-|1|-1|-|00" is paid, not waiting, no priority, partner 1,
        // butt -1, no note, neither confirmed nor absent.
        db::Query q(tr,
                    QStringLiteral("select IS_TESSERA, IS_PAGATO || '|' || IS_INATTESA || '|' "
                                   "|| coalesce(IS_PRIORITA, '-') || '|' || "
                                   "coalesce(IS_AGGREGATO, '-') || '|' || IS_PIAZZOLA || '|' || "
                                   "coalesce(IS_NOTE, '-') || '|' || IS_CONFERMATO || "
                                   "IS_ASSENTE from ISCRITTI where IS_IDGARA = 1"));
        QMap<qint64, QString> out;
        for (q.open(); !q.eof(); q.next())
            out.insert(q.value(0).toLongLong(), q.value(1).toString());
        return out;
    }
    // Counts the entrants of every competition, unlike entries(), which looks at competition 1
    // alone.
    qint64 count() {
        return storedValue(data.dbTrivola, QStringLiteral("select count(*) from ISCRITTI"))
            .toLongLong();
    }

    TestDatabase database;
    ScriptedPrompter user;
    TData data;
    QTemporaryDir dir;
    // The fixed seed makes the random sequence the same in every run.
    competition::SeededRandom random{3};
    federation::NoProgress progress;
    db::Transaction trGara{data.dbTrivola, db::TxMode::ReadCommitted};
    int m_sheets = 0;
};

// Runs one sheet under two sets of options. The problems reported are the same both times, because
// they come from the rows; the options change only who is entered, who waits and who counts as
// paid.
TEST_F(EntrantImportTest, StatusesOptionsAndTheRowsThatCannotBeEntered) {
    // The heading is row 1, so card 3 is on row 2 and card 1 on rows 3 and 9. "Confermato" is
    // matched whatever its case, but " CONFERMATO" with a leading space falls among the other
    // statuses, together with ANNULLATO. The last row has no card and is passed over without a
    // message.
    const QVector<QVariantList> rows{
        heading(10),
        signUp(QStringLiteral("PRENOTATO"), 3),
        signUp(QStringLiteral("Confermato"), 1),
        signUp(QStringLiteral(" CONFERMATO"), 2),
        signUp(QStringLiteral("ANNULLATO"), 5),
        signUp(QStringLiteral("CONFERMATO"), 999),
        signUp(QStringLiteral("CONFERMATO"), 6, "SEM", "AS", 888),
        signUp(QStringLiteral("CONFERMATO"), 7, "ZZZ", "QQ", 1),
        signUp(QStringLiteral("PRENOTATO"), 1),
        signUp(QStringLiteral("CONFERMATO"), QString()),
    };
    // Messages follow the order of the sheet. Card 7 yields two, one for the class and one for the
    // category, and is entered all the same; card 6 is entered too and loses only its unknown
    // partner.
    const QStringList report{
        QString::fromUtf8("L'arciere con tessera N°999 non è presente del database FIARC: non è "
                          "stato possibile iscriverlo"),
        QString::fromUtf8("L'arciere con tessera N°888 accoppiato all'arciere tessera N°6 non è "
                          "presente del database FIARC: non è stato possibile rispettare "
                          "l'accoppiamento"),
        QString::fromUtf8("L'arciere con tessera N°7 è iscritto nella classe ZZZ Che non esiste "
                          "nell'elenco classi FIARC verificare prima di stilare la classifica"),
        QString::fromUtf8("L'arciere con tessera N°7 è iscritto nella categoria QQ Che non esiste "
                          "nell'elenco classi FIARC verificare prima di stilare la classifica"),
        QString::fromUtf8("L'arciere con tessera N°1 compare più volte nel file (righe 3 e 9): è "
                          "stato iscritto una volta sola")};
    // In the first case the confirmed cards 1, 6 and 7 are paid and the reserved card 3 is not;
    // cards 2 and 5 are left out. In the second nobody is paid, and cards 3, 2 and 5 wait with
    // priorities 1, 2 and 3, the order of rows 2, 4 and 5. Card 1 keeps the status of its first
    // row, and card 7's partner is stored on card 7 alone.
    struct Case {
        const char* name;
        ImportOptions options;
        QMap<qint64, QString> expected;
    } cases[] = {
        {"defaults: the others left out",
         {true, 0, false},
         {{1, "1|0|-|-|-1|-|00"},
          {3, "0|0|-|-|-1|-|00"},
          {6, "1|0|-|-|-1|-|00"},
          {7, "1|0|-|1|-1|-|00"}}},
        {"reserved and others waiting, numbered in the sheet's order",
         {false, 1, true},
         {{1, "0|0|-|-|-1|-|00"},
          {2, "0|1|2|-|-1|-|00"},
          {3, "0|1|1|-|-1|-|00"},
          {5, "0|1|3|-|-1|-|00"},
          {6, "0|0|-|-|-1|-|00"},
          {7, "0|0|-|1|-1|-|00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would start with the first one's entrants in the table.
        execSql(data.dbTrivola, QStringLiteral("delete from ISCRITTI"));
        user.expectReminder(report);
        const auto r = import(sheet(rows), c.options);
        EXPECT_TRUE(r.done);
        QMap<qint64, QString> expected;
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            expected.insert(it.key(), it.value());
        EXPECT_EQ(entries(), expected);
    }
}

// The same sheet is refused and then accepted, so the second import also shows that the refusal
// left nothing in its way.
TEST_F(EntrantImportTest, AnotherLayoutIsReadAfterTheQuestionWithButtsAndPaymentNotes) {
    // the file by its name, and the columns it has
    const QString question = QStringLiteral(
        "Il file iscritti1.xlsx non sembra nel formato originale FIARC: ha 12 colonne invece di "
        "11. Verificare che i primi undici campi coincidano con quelli originali "
        "FIARC\rContinuare l'importazione?");
    // Card 1's butt is trimmed from " 4 " to 4, and its note marks it as paid although it is only
    // reserved. Card 2's blank butt becomes -1, and a note of spaces is stored as it is without
    // counting as payment. Card 3 has a numeric butt, and its missing note is stored as empty
    // text, not null.
    const QString path = sheet(
        {heading(12),
         signUp(QStringLiteral("PRENOTATO"), 1, "SEM", "AS", {}, " 4 ", QStringLiteral("bonifico")),
         signUp(QStringLiteral("CONFERMATO"), 2, "SEM", "AS", {}, QString(), QStringLiteral("  ")),
         signUp(QStringLiteral("CONFERMATO"), 3, "SEM", "AS", {}, 7, {})});
    // Answering No ends the import with done false and no row entered.
    user.expectAsk(question, QStringLiteral("Verifica formato file"), ui::Button::No);
    EXPECT_FALSE(import(path, {false, 0, false}).done);
    EXPECT_EQ(count(), 0);

    user.expectAsk(question, QStringLiteral("Verifica formato file"), ui::Button::Yes);
    import(path, {false, 0, false});
    EXPECT_EQ(entries(),
              (QMap<qint64, QString>{
                  {1, "1|0|-|-|4|bonifico|00"}, {2, "0|0|-|-|-1|  |00"}, {3, "0|0|-|-|7||00"}}));
}

// Two refusals of different kinds: an unreadable file throws from the import itself, while
// existing entrants are caught beforehand by MayImport, which shows a message and answers false.
TEST_F(EntrantImportTest, ACompetitionWithEntrantsAndAFileThatIsNoSheetAreRefused) {
    QFile bad(dir.filePath(QStringLiteral("rotto.xls")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(100, 'x'));
    // Closing flushes the bytes to disk before the import opens the file by name.
    bad.close();
    EXPECT_THROW(import(bad.fileName(), {}), ds::UserError);
    EXPECT_EQ(count(), 0);

    // A single entrant in competition 1 is enough for the refusal.
    execSql(data.dbTrivola, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                           "IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ) "
                                           "values (1, 1, 1, 0, 0, 0, 0)"));
    user.expectShow(QString::fromUtf8("Ci sono già iscritti alla gara. per importare il file FIARC "
                                      "prima eliminare tutti gli arcieri già iscritti\rcol "
                                      "pulsante presente nella pagina \"Stampe\""),
                    QStringLiteral("Importazione iscritti"));
    EXPECT_FALSE(EntrantImport(data, trGara, user, random).MayImport(1));
}

// The same sign-ups in three file formats must give the same number of rows read. The register
// holds just ten archers, so entered may be well below the 60 rows, and it is compared with the
// table and not with rows.
TEST_F(EntrantImportTest, TheSignUpSamplesImportInEveryFormat) {
    for (const char* name : {"iscritti_11col.xls", "iscritti_11col.xlsx", "iscritti_11col.ods"}) {
        SCOPED_TRACE(name);
        // count() covers the whole table, so entrants of the previous format would spoil the
        // comparison with r.entered.
        execSql(data.dbTrivola, QStringLiteral("delete from ISCRITTI"));
        user.expectReminderWith(QStringLiteral("non è presente del database FIARC"));
        const auto r = import(sample(QString::fromLatin1(name)), {true, 1, true});
        EXPECT_EQ(r.rows, 60);
        EXPECT_EQ(count(), r.entered);
    }
}

// --- the ranking export

TEST(RankingExportNames, TheProposedNameComesFromPlaceAndDate) {
    // Place and date are each optional. With neither, no separator is left behind; with a date
    // alone the place's separator stays, which gives the two spaces in "Gara  2024 05 05.xls".
    struct Case {
        const char* name;
        QVariant place, date;
        const char* expected;
    } cases[] = {
        {"place and date", QStringLiteral("Lucca"), QDate(2024, 5, 5), "Gara Lucca 2024 05 05.xls"},
        {"slash, colon, question mark", QStringLiteral("A/B:C?"), QVariant(), "Gara A_B_C_.xls"},
        {"neither", QVariant(), QVariant(), "Gara.xls"},
        {"a date without a place", QVariant(), QDate(2024, 5, 5), "Gara  2024 05 05.xls"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RankingExport::ProposedName(c.place, c.date).toStdString(),
                  std::string(c.expected))
            << c.name;
    // Each of the nine characters is replaced by one underscore, so the name keeps its length and
    // neighbouring letters stay apart.
    EXPECT_EQ(RankingExport::CleanFileName(QStringLiteral("a\\b/c:d*e?f\"g<h>i|j")),
              QStringLiteral("a_b_c_d_e_f_g_h_i_j"));
}

// The base constructor has already opened the database and created competition 1 and its archers
// when this one adds entrants, so their cards refer to existing archers.
class RankingExportTest : public EntrantImportTest {
  protected:
    RankingExportTest() {
        // confirmed and ranked 1, 2; ranked without points; unconfirmed; waiting; absent
        const struct {
            // An empty QVariant is bound as null, so card 3 has neither points nor position. Cards
            // 4, 5 and 6 do have points, so what keeps them out of the ranking is their state and
            // not a missing score.
            int card, confirmed, waiting, absent;
            QVariant points, position;
        } rows[] = {{1, 1, 0, 0, 90, 1},  {2, 1, 0, 0, 80, 2},  {3, 1, 0, 0, {}, {}},
                    {4, 0, 0, 0, 70, {}}, {5, 1, 1, 0, 60, {}}, {6, 1, 0, 1, 50, {}}};
        for (const auto& r : rows)
            execSql(
                data.dbTrivola,
                QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                               "IS_CATEG, IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, "
                               "IS_CAPOSQ, IS_PUNTI, IS_SPOT, IS_SUPER, IS_CLASSIF) values (:I, "
                               "1, :I, 'SEM', 'AS', 0, :C, :W, :A, 0, :P, 3, 1, :POS)"),
                {r.card, r.confirmed, r.waiting, r.absent, r.points, r.position});
        // This is an update, so it relies on the settings row being there already. The code is
        // expected again in the workbook's heading, at row 4, column 4.
        execSql(data.dbTrivola, QStringLiteral("update IMPOSTAZIONI set IM_CODCOMP = '07ARCO'"));
    }
    const QString templ = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/ClassificaFiarc.xls");
};

// Cells are addressed from 1, sheets included: sheet 1 is the heading page and sheet 2 the
// ranking.
TEST_F(RankingExportTest, TheWorkbookHoldsTheHeadingAndTheRankedEntrants) {
    const QString target = dir.filePath(QStringLiteral("Gara L'Aquila 2024 05 05.xls"));
    RankingExport(data, user).WriteTo(1, templ, target, progress);
    const auto book = sheet::Workbook::open(target);
    sheet::Sheet& heading = book->sheet(1);
    EXPECT_EQ(heading.text(5, 4), QStringLiteral("L'Aquila, 05/05/2024"));
    EXPECT_EQ(heading.text(5, 6), QStringLiteral("L'Aquila, 05/05/2024"));
    EXPECT_EQ(heading.text(4, 4), QStringLiteral("07ARCO"));
    // The line feed stored by the fixture's ascii_char(10) has to survive as a line break inside
    // the cell, after the title line.
    EXPECT_EQ(heading.text(7, 1),
              QStringLiteral("Note e Informazioni\nRitrovo alle 8\nPranzo al sacco"));
    EXPECT_EQ(heading.text(8, 1), QStringLiteral("Capicaccia\nROSSI"));
    EXPECT_EQ(heading.text(3, 1), QStringLiteral("Tipo di gara"));  // the template's own
    sheet::Sheet& ranking = book->sheet(2);
    EXPECT_EQ(ranking.text(1, 10), QStringLiteral("Posizione"));
    QStringList rows;
    // Row 1 holds the column titles. Reading up to lastRow() means that an unwanted extra entrant,
    // such as the unconfirmed card 4, would show up in the comparison.
    for (int r = 2; r <= ranking.lastRow(); ++r) {
        QStringList cells;
        for (int c = 1; c <= 10; ++c) cells << ranking.text(r, c);
        rows << cells.join(u'|');
    }
    // by position: the one without a ranking yet (empty position) sorts first, with zeros
    EXPECT_EQ(rows, (QStringList{QStringLiteral("3|ARCIERE3|NOME|07ARCO|SEM|AS|0|3|1|0"),
                                 QStringLiteral("1|D'ANGELO|NOME|07ARCO|SEM|AS|90|3|1|1"),
                                 QStringLiteral("2|ARCIERE2|NOME|07ARCO|SEM|AS|80|3|1|2")}));

    // the template's formats stay: the heading row's cells and the note blocks
    auto stream = [](const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return sheet::xls::workbookStream(f.readAll());
    };
    // Formats are compared between template and result, not with fixed values, so a restyled
    // template needs no change here.
    const QByteArray before = stream(templ);
    const QByteArray after = stream(target);
    for (int column = 1; column <= 10; ++column)
        EXPECT_EQ(sheet::xls::cellFormat(after, 2, 1, column),
                  sheet::xls::cellFormat(before, 2, 1, column));
    EXPECT_EQ(sheet::xls::cellFormat(after, 1, 7, 1), sheet::xls::cellFormat(before, 1, 7, 1));

    // twice to the same name: a fresh copy, the same rows
    RankingExport(data, user).WriteTo(1, templ, target, progress);
    // Four rows are the titles and three entrants. Had the second export added to the first, there
    // would be seven.
    EXPECT_EQ(sheet::Workbook::open(target)->sheet(2).lastRow(), 4);

    // This part runs only where the office program is found. Its CSV rows and columns count from
    // 0, so value(4).value(3) is the cell read above as (5, 4). value() gives an empty text past
    // the end, so a short file fails the check instead of crashing.
    if (sofficeAvailable()) {
        QString error;
        const QVector<QStringList> csv = sofficeCsv(target, &error);
        ASSERT_FALSE(csv.isEmpty()) << error.toStdString();
        EXPECT_EQ(csv.value(0).value(0), QStringLiteral("Classifica di gara FIARC"));
        EXPECT_EQ(csv.value(4).value(3), QStringLiteral("L'Aquila, 05/05/2024"));
    }
}

// The template is what fails here, with a file already standing under the target's name. The
// export must throw and leave that file's content as it was.
TEST_F(RankingExportTest, AFailureLeavesTheFileAlreadyThereUntouched) {
    const QString target = dir.filePath(QStringLiteral("classifica.xls"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("il file di prima");
    old.close();
    const QString broken = dir.filePath(QStringLiteral("rotto.xls"));
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("non un foglio");
    b.close();
    EXPECT_ANY_THROW(RankingExport(data, user).WriteTo(1, broken, target, progress));
    QFile again(target);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("il file di prima"));
    // The two files are classifica.xls and rotto.xls; a temporary copy left in the folder would
    // make three.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no copy left behind
}

TEST_F(RankingExportTest, BothRunFromTheCompetitionWindow) {
    // The fixture's six entrants have to go, because the import is refused for a competition that
    // already has some.
    execSql(data.dbTrivola, QStringLiteral("delete from ISCRITTI"));
    QTemporaryDir programDir;
    // The form's settings go to a temporary folder, so no options saved by an earlier run can
    // change the outcome.
    TGaraForm form(data, 1, nullptr, &user, &random,
                   programDir.filePath(QStringLiteral("GaraForm.ini")));
    form.entrants->setImportIni(programDir.filePath(QStringLiteral("ImportForm.ini")));
    form.butts->setTemplateFile(templ);
    form.show();
    form.PageControl1->setCurrentIndex(TGaraForm::Iscritti);

    // the options window is accepted as it stands
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
    });
    user.expectFile(QStringLiteral("Apri"),
                    sheet({heading(10), signUp(QStringLiteral("CONFERMATO"), 1),
                           signUp(QStringLiteral("CONFERMATO"), 2)}));
    form.entrants->btnImporta->click();
    EXPECT_EQ(form.entrants->list().tbIscritti.recordCount(), 2);

    form.PageControl1->setCurrentIndex(TGaraForm::Piazzole);
    const QString target = dir.filePath(QStringLiteral("esportata.xls"));
    user.expectFile(QStringLiteral("Salva"), target);
    // Answering No keeps the exported file from being opened in a viewer.
    user.expectAsk(QStringLiteral("Esportazione effettuata con successo: vuoi visualizzare il file "
                                  "esportato?"),
                   QStringLiteral("Esportazione dati"), ui::Button::No);
    // Imported entrants are stored unconfirmed, so this checks the way from button to file; the
    // ranked rows are checked in the workbook test.
    form.butts->btnEsporta->click();
    EXPECT_TRUE(QFile::exists(target));
    form.close();
}

}  // namespace
