/*
 * Drives the fee page of the competition window through its grid model and checks three things
 * after each entry: the text the grid shows, the value stored in QUOTEGARA and the message given
 * to the user. The fixture fills a database of its own with competition 1 and a single fee row,
 * and the window is opened only when a test calls openFeesPage, so a test can add rows first.
 * Expected messages are queued in the scripted prompter before the entry that causes them. Typed
 * values go through the model, while stored ones are read back by SQL, so a fee that is merely
 * displayed does not pass as saved.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "competition/CompetitionCopy.h"
#include "competition/FeesPage.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "shell/GaraForm.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// The competition window on a competition whose seniors pay 15,00, opened on its page "Quote".
class FeesPageTest : public ::testing::Test {
  protected:
    FeesPageTest() : data(database.path()) {
        data.DataModuleCreate();
        execSql(data.dbTrivola,
                QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_POSTI, "
                               "GA_NUMPIAZZ, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values "
                               "(1, 'Gara', '2026-05-17', 50, 5, 0, 0, 0)"));
        // Only SEM gets a row here; the other classes have none until the page is opened. The id
        // is drawn from the generator, so a later draw cannot return the same one.
        execSql(data.dbTrivola,
                QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) "
                               "values (gen_id(GEN_QUOTEGARA_ID, 1), 1, 'SEM', 15)"));
    }

    // The grid helpers go through form, which is empty until this has run. Messages from the
    // window reach the test because user is passed in as its prompter.
    void openFeesPage(qint64 competition = 1) {
        form = std::make_unique<TGaraForm>(data, competition, nullptr, &user);
        form->show();
        form->PageControl1->setCurrentIndex(TGaraForm::Quote);
    }
    QAbstractItemModel* grid() const { return form->fees->grid->model(); }
    // Joins class and fee as displayed, in grid order, so a comparison checks sorting and number
    // format as well: a fee of 15 for SEM gives "SEM 15,00".
    QStringList shown() const {
        QStringList rows;
        for (int r = 0; r < grid()->rowCount(); ++r)
            rows << grid()->index(r, 0).data().toString() + u' ' +
                        grid()->index(r, 1).data().toString();
        return rows;
    }
    int rowOf(const char* klass) const {
        for (int r = 0; r < grid()->rowCount(); ++r)
            if (grid()->index(r, 0).data().toString() == QLatin1String(klass)) return r;
        // ADD_FAILURE marks the test as failed but lets it run on, so callers continue with row 0
        // and later failures may just follow from this one.
        ADD_FAILURE() << "no row for " << klass;
        return 0;
    }
    // Types in the cell "Quota" of the class's row, as the grid's editor hands it over.
    void typeFee(const char* klass, const QString& text) {
        grid()->setData(grid()->index(rowOf(klass), 1), text, Qt::EditRole);
        QCoreApplication::processEvents();  // the page saves once the grid is done
    }
    // Reads the table, not the grid. The competition is part of the key because a copy has rows
    // for the same classes.
    QVariant storedFee(const char* klass, qint64 competition = 1) {
        return storedValue(data.dbTrivola,
                           QStringLiteral("select QG_QUOTA from QUOTEGARA where QG_GARA = :G and "
                                          "QG_CLASSE = :C"),
                           {competition, QLatin1String(klass)});
    }

    // The order of these members matters. data is built from the path of database, and destruction
    // runs backwards, so form goes first, while the data and prompter it was given still exist.
    TestDatabase database;
    TData data;
    ScriptedPrompter user;
    std::unique_ptr<TGaraForm> form;
};

// Start of each expected error text; the tests append the specific message after the carriage
// return.
const QString kError = QString::fromUtf8("Si è verificato un errore:\r");

TEST_F(FeesPageTest, ShownWithARowPerClassAndATypedFeeIsSavedAtOnce) {
    openFeesPage();
    EXPECT_TRUE(form->PageControl1->isTabVisible(TGaraForm::Quote));
    EXPECT_EQ(form->fees->title->text(), QStringLiteral("Quote di iscrizione alla gara"));
    EXPECT_EQ(grid()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Classe"));
    EXPECT_EQ(grid()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Quota"));
    // Seven of these eight rows were not inserted by the fixture: opening the page brings in a row
    // for each class without a fee, shown as 0,00.
    EXPECT_EQ(shown(), (QStringList{"CAF 0,00", "CAM 0,00", "CUF 0,00", "CUM 0,00", "SCF 0,00",
                                    "SCM 0,00", "SEF 0,00", "SEM 15,00"}));
    EXPECT_FALSE(grid()->flags(grid()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid()->flags(grid()->index(0, 1)) & Qt::ItemIsEditable);

    // Comma and point both work as the decimal sign, so "7.25" is stored as 7.25. With both
    // present the point separates thousands, and "1.250,00" becomes 1250.
    typeFee("SEF", QStringLiteral("12,5"));
    typeFee("CUM", QStringLiteral("7.25"));
    typeFee("CAF", QString::fromUtf8("€ 8,5"));  // as the sheets print it
    typeFee("CAM", QStringLiteral("1.250,00"));
    typeFee("SEM", QString());  // no fee
    EXPECT_EQ(storedFee("SEF").toDouble(), 12.5);
    EXPECT_EQ(storedFee("CUM").toDouble(), 7.25);
    EXPECT_EQ(storedFee("CAF").toDouble(), 8.5);
    EXPECT_EQ(storedFee("CAM").toDouble(), 1250.0);
    EXPECT_TRUE(db::isNullValue(storedFee("SEM")));
    EXPECT_EQ(grid()->index(rowOf("SEF"), 1).data().toString(), QStringLiteral("12,50"));

    // shown again, the page makes no second row for a class
    form->PageControl1->setCurrentIndex(TGaraForm::Iscritti);
    form->PageControl1->setCurrentIndex(TGaraForm::Quote);
    EXPECT_EQ(grid()->rowCount(), 8);
    EXPECT_EQ(storedValue(data.dbTrivola,
                          QStringLiteral("select count(*) from QUOTEGARA where QG_GARA = 1")),
              QVariant(qint64(8)));
}

TEST_F(FeesPageTest, ANegativeOrWrongFeeIsRefusedInItalianAndTheSavedOneStays) {
    openFeesPage();
    // One case per rule: sign, number syntax, decimals and upper limit. The limit is 99.999,99, so
    // 100000 is just beyond it, and "12,345" fails for its third decimal.
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"-5", "La quota non può essere negativa: -5,00"},
        {"dieci", "'dieci' non è un numero valido"},
        {"12,345", "La quota ha al massimo due decimali"},
        {"100000", "La quota non può superare € 99.999,99"},
    };
    for (const auto& c : cases) {
        user.expectShow(kError + QString::fromUtf8(c.message), QStringLiteral("Errore"));
        typeFee("SEM", QString::fromUtf8(c.typed));
        // Each refusal must leave both table and grid at 15, which also gives the next case the
        // same starting point.
        EXPECT_EQ(storedFee("SEM").toDouble(), 15.0) << c.typed;
        EXPECT_EQ(grid()->index(rowOf("SEM"), 1).data().toString(), QStringLiteral("15,00"))
            << c.typed;
    }
    typeFee("SEM", QStringLiteral("0"));  // free entry is a fee too
    EXPECT_EQ(storedFee("SEM").toDouble(), 0.0);
}

// Another PC changed the seniors' fee after this window read it, or holds it in a change not yet
// saved: the fee typed here is refused, nothing of the other PC's is written over, and the row
// shows what is saved.
TEST_F(FeesPageTest, AFeeChangedOrHeldByAnotherPcIsRefused) {
    openFeesPage();
    // The window has already read 15 when this puts 20 in the table behind its back. The 12 typed
    // next is therefore based on an outdated row, and 20 has to survive.
    execSql(data.dbTrivola, QStringLiteral("update QUOTEGARA set QG_QUOTA = 20 where QG_GARA = 1 "
                                           "and QG_CLASSE = 'SEM'"));
    user.expectShowStartingWith(kError + QString::fromUtf8("Il record è stato modificato"),
                                QStringLiteral("Errore"));
    typeFee("SEM", QStringLiteral("12"));
    EXPECT_EQ(storedFee("SEM").toDouble(), 20.0);
    EXPECT_EQ(grid()->index(rowOf("SEM"), 1).data().toString(), QStringLiteral("20,00"));
    // A refusal must also end the edit, so the table is not left in edit mode with the rejected
    // value.
    EXPECT_FALSE(form->rules().tbQuoteGara.isEditing());

    {
        // A second connection to the same database holds the SEF row with an uncommitted 25. The
        // block limits its life: the transaction is destroyed before the connection it uses.
        db::Connection other;
        other.setDatabase(database.path());
        db::Transaction holding(other, db::TxMode::ReadCommitted);
        db::Query(holding, QStringLiteral("update QUOTEGARA set QG_QUOTA = 25 where QG_GARA = 1 "
                                          "and QG_CLASSE = 'SEF'"))
            .exec();
        // Only the common start of the message is checked here, so the test does not depend on how
        // the lock is reported.
        user.expectShowStartingWith(kError, QStringLiteral("Errore"));
        typeFee("SEF", QStringLiteral("9"));
        EXPECT_FALSE(form->rules().tbQuoteGara.isEditing());
        holding.rollback();
    }
    // Neither the 25 rolled back nor the refused 9 has reached the table.
    EXPECT_EQ(storedFee("SEF").toDouble(), 0.0);
    typeFee("SEF", QStringLiteral("9"));  // once the other PC let it go
    EXPECT_EQ(storedFee("SEF").toDouble(), 9.0);
}

// A fee typed on the page shows on the entrants page as soon as it is shown again.
TEST_F(FeesPageTest, TheEntrantsPageShowsTheFeeTypedForTheClass) {
    execSql(data.dbTrivola, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                           "AR_COMPAGNIA, AR_CS, AR_INSERT) values (7, 'ROSSI', "
                                           "'ANNA', '07AR', 0, 1)"));
    // The entrant carries card number 7, like the archer above, and class SEF, whose fee is typed
    // below. Both rows are in place before the window opens.
    execSql(data.dbTrivola,
            QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                           "IS_CATEG, IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, "
                           "IS_CAPOSQ, IS_PIAZZOLA) values (1, 1, 7, 'SEF', 'AS', 0, 0, 0, 0, 0, "
                           "-1)"));
    openFeesPage();
    typeFee("SEF", QStringLiteral("12,50"));
    form->PageControl1->setCurrentIndex(TGaraForm::Iscritti);
    const QAbstractItemModel* entrants = form->entrants->grid->model();
    // The column is looked up by its header, so it may move. If it is missing, quota stays -1 and
    // the assertion ends the test before the index is used.
    int quota = -1;
    for (int c = 0; c < entrants->columnCount(); ++c)
        if (entrants->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Quota"))
            quota = c;
    ASSERT_GE(quota, 0);
    EXPECT_EQ(entrants->headerData(quota - 1, Qt::Horizontal).toString(), QStringLiteral("Pagato"));
    EXPECT_EQ(entrants->index(0, quota).data().toString(), QStringLiteral("12,50"));
}

// "Copia gara" takes every class's fee, the empty ones too; the copy's page shows them.
TEST_F(FeesPageTest, TheCopyOfACompetitionHasItsFees) {
    openFeesPage();
    typeFee("SEF", QStringLiteral("12,50"));
    form.reset();
    const auto copy = competition::copyCompetition(
        data.dbTrivola, 1, {QStringLiteral("Gara 2027"), QDate(2027, 5, 16), false, false});
    // Counted before the copy's page is opened, because opening it adds rows for missing classes
    // and would hide a copy that took only SEF and SEM.
    EXPECT_EQ(storedValue(data.dbTrivola,
                          QStringLiteral("select count(*) from QUOTEGARA where QG_GARA = :G"),
                          {copy.competition}),
              QVariant(qint64(8)));
    openFeesPage(copy.competition);
    EXPECT_EQ(shown(), (QStringList{"CAF 0,00", "CAM 0,00", "CUF 0,00", "CUM 0,00", "SCF 0,00",
                                    "SCM 0,00", "SEF 12,50", "SEM 15,00"}));
    // Both competitions now have a SEM row at 15, so a save that matched on class alone would
    // change the original too.
    typeFee("SEM", QStringLiteral("16"));
    EXPECT_EQ(storedFee("SEM", copy.competition).toDouble(), 16.0);
    EXPECT_EQ(storedFee("SEM", 1).toDouble(), 15.0);  // the original keeps its own
}

}  // namespace
