/*
 * Drives the windows for competition types, classes and categories with simulated clicks and
 * keystrokes, then checks what they leave in the database. Each test gets a fixture with its own
 * database and data module, opens a window over the module's shared datasets and edits through its
 * widgets. Results are read on two levels: the dataset, which also shows changes not yet saved,
 * and a separate transaction, which shows what was committed. An expected message to the user is
 * announced to the scripted prompter before the step that raises it, while reported errors are
 * collected in the reporter.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/Data.h"
#include "platform/db/Query.h"
#include "registers/ClassiCategForm.h"
#include "registers/TipiGaraForm.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

// The types and the classes/categories windows over the data module of a fresh database.
class ReferenceForms : public ::testing::Test {
  protected:
    // The prompter is set before DataModuleCreate, so it is already in place for whatever the
    // module does while it starts.
    ReferenceForms() : data(database.path()) {
        data.setPrompter(&user);
        data.DataModuleCreate();
    }

    // Focus checks and typed keys depend on the window being active, so this waits until it is. A
    // failed ASSERT here leaves only this helper: the test records the failure and goes on.
    static void show(QDialog& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Clicks into an edit, types, as the user does; the next click elsewhere writes the field.
    static void type(QLineEdit* edit, const QString& text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        // With the old text selected, the first key replaces it instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Returns the first column of each row as text. The query runs in a transaction of its own, so
    // changes a window has pending but not committed do not show up here.
    QStringList committed(const QString& sql) {
        db::Transaction reader(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(reader, sql);
        QStringList rows;
        for (q.open(); !q.eof(); q.next()) rows << q.value(0).toString();
        return rows;
    }
    // Reads by row number through a const dataset, so the record the window is editing stays the
    // current one.
    static QStringList listed(const ds::Dataset& d, const QString& field) {
        QStringList rows;
        for (int row = 0; row < d.recordCount(); ++row)
            rows << d.valueAt(row, d.field(field)).toString();
        return rows;
    }

    // The order of these members matters: data is built from the database's path, and being
    // declared last it is destroyed first, while the database, prompter and reporter still exist.
    TestDatabase database;
    ScriptedPrompter user;
    RecordingReporter reporter;
    TData data;
};

TEST_F(ReferenceForms, TipiGaraAddsATypeAndOkCommitsItInItsPlace) {
    {
        // The inner block ends this transaction before the refresh below, which then finds the new
        // row.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into TIPIGARA values (60, 'Notturna', 12, 1)")).exec();
    }
    data.tbTipiGara.refresh();
    int result = -1;
    TTipiGaraForm window(data);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tipi di gara"));
    // exec() blocks until the window closes, so the user's steps are queued first and run inside
    // its event loop. The click on OK is what lets exec() return.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        click(window.btnAggiungi);
        EXPECT_TRUE(window.edTipo->hasFocus());
        QTest::keyClicks(window.edTipo, QStringLiteral("Abete"));
        type(window.edNumPiazzole, QStringLiteral("18"));
        click(window.btnOk);
    });
    result = window.exec();
    EXPECT_EQ(result, QDialog::Accepted);
    // The trailing 1 is TG_CANDELETE, which the test never enters: a type added through the window
    // gets it by itself.
    EXPECT_EQ(committed(QStringLiteral("select TG_TIPO || '=' || TG_NUMPIAZZ || '/' || "
                                       "TG_CANDELETE from TIPIGARA where TG_TIPO = 'Abete'")),
              QStringList{QStringLiteral("Abete=18/1")});
    // read again in its order: the user's types after the protected ones, by name
    EXPECT_EQ(listed(data.tbTipiGara, QStringLiteral("TG_TIPO")).mid(3),
              (QStringList{QStringLiteral("Abete"), QStringLiteral("Notturna")}));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join(u'\n').toStdString();
}

TEST_F(ReferenceForms, TipiGaraTypingIntoAProtectedTypeIsRefusedAtOnce) {
    TTipiGaraForm window(data);
    show(window);
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // grid. Row 1 is the second type, "Percorso 3D".
    QTest::mouseClick(window.DBGrid1->viewport(), Qt::LeftButton, {},
                      window.DBGrid1->visualRect(window.DBGrid1->model()->index(1, 0)).center());
    EXPECT_TRUE(window.edTipo->hasFocus());  // a click on the list leads to the name
    user.expectShow(QString::fromUtf8("Non è possibile modificare questo tipo di gara!"),
                    QStringLiteral("Impossibile cancellare"));
    QTest::keyClicks(window.edTipo, QStringLiteral("x"));
    // Still Browse: the key was refused before the record went into editing, so there is nothing
    // to undo.
    EXPECT_EQ(data.tbTipiGara.state(), ds::State::Browse);
    EXPECT_EQ(window.edTipo->text(), QStringLiteral("Percorso 3D"));
    EXPECT_TRUE(user.done());
}

// The new type has a name but no number of places, so OK is refused and the record stays in
// Insert. Annulla must then drop that pending record as well as close the window: both the dataset
// and the table are back at the 3 types of a fresh database.
TEST_F(ReferenceForms, TipiGaraRefusedSaveKeepsTheWindowOpenAndAnnullaUndoesEverything) {
    TTipiGaraForm window(data);
    show(window);
    click(window.btnAggiungi);
    QTest::keyClicks(window.edTipo, QStringLiteral("Senza piazzole"));
    click(window.btnOk);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(
        reporter.texts,
        QStringList{QStringLiteral("Inseire una descrizione e un numero di piazzole valido")});
    EXPECT_EQ(data.tbTipiGara.state(), ds::State::Insert);

    click(window.btnAnnulla);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(data.tbTipiGara.recordCount(), 3);
    EXPECT_EQ(committed(QStringLiteral("select count(*) from TIPIGARA")),
              QStringList{QStringLiteral("3")});
}

TEST_F(ReferenceForms, CategoriesOkWritesCodeAndNameAndLeavesTheSortKeyAlone) {
    TClassiCategForm window(data, TClassiCategForm::Kind::Categorie);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Elenco categorie"));
    show(window);
    // Moves the shared dataset directly instead of clicking in the list; the window's edits follow
    // its current record.
    ASSERT_TRUE(data.tbCateg.locate(QStringLiteral("CA_COD"), QStringLiteral("LB")));
    type(window.edNome, QStringLiteral("Arco Lungo"));
    click(window.btnAggiungi);  // leaving the record posts it
    QTest::keyClicks(window.edCodice, QStringLiteral("TR"));
    type(window.edNome, QStringLiteral("Tradizionale"));
    click(window.btnOk);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);

    // LB keeps its sort key 2 although its name changed, and the new TR has none. The coalesce is
    // needed because in SQL a null joined to a text makes the whole result null, which would hide
    // the code and name too.
    EXPECT_EQ(
        committed(QStringLiteral("select CA_COD || '=' || CA_CLASS || '/' || "
                                 "coalesce(CA_ORDINE, '-') from CATEGORIE where CA_COD in "
                                 "('LB', 'TR') order by CA_COD")),
        (QStringList{QStringLiteral("LB=Arco Lungo/2"), QStringLiteral("TR=Tradizionale/-")}));
    EXPECT_TRUE(listed(data.tbCateg, QStringLiteral("CA_COD")).contains(QStringLiteral("TR")));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join(u'\n').toStdString();
}

TEST_F(ReferenceForms, ClassesAnnullaRollsBackAndRefusedCodesKeepTheWindowOpen) {
    TClassiCategForm window(data, TClassiCategForm::Kind::Classi);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Elenco classi"));
    EXPECT_EQ(window.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Codice"));
    EXPECT_EQ(window.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Classe"));
    EXPECT_EQ(window.DBGrid1->model()->columnCount(), 2);
    show(window);

    // no code, then a code that exists: each refused, the window stays
    click(window.btnAggiungi);
    type(window.edNome, QStringLiteral("Veterani"));
    click(window.btnOk);
    EXPECT_TRUE(window.isVisible());
    type(window.edCodice, QStringLiteral("SEM"));
    click(window.btnOk);
    EXPECT_TRUE(window.isVisible());
    // An ASSERT, because the checks below index both messages and would read past the end if one
    // were absent.
    ASSERT_EQ(reporter.texts.size(), 2);
    EXPECT_EQ(reporter.texts[0], QStringLiteral("Il campo 'Codice' deve avere un valore"));
    // a second SEM: said in Italian with the code in question, the engine's refusal (its key
    // and its table) behind "Dettagli"
    EXPECT_EQ(reporter.texts[1],
              QString::fromUtf8("Esiste già un dato con lo stesso codice (CL_COD = 'SEM'): "
                                "indicarne un altro e riprovare."));
    for (const char* part : {"PRIMARY or UNIQUE KEY", "CLASSI", "SEM"})
        EXPECT_TRUE(reporter.details[1].contains(QLatin1String(part)))
            << part << " in " << reporter.details[1].toStdString();

    // The refused record is still being edited, so correcting its code is enough; the name typed
    // earlier stays.
    type(window.edCodice, QStringLiteral("VET"));
    ASSERT_TRUE(data.tbClassi.locate(QStringLiteral("CL_COD"), QStringLiteral("CUM")));
    click(window.btnElimina);  // at once, no question
    EXPECT_FALSE(listed(data.tbClassi, QStringLiteral("CL_COD")).contains(QStringLiteral("CUM")));

    click(window.btnAnnulla);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    // Both changes were pending when Annulla was clicked, the added VET and the deleted CUM. The
    // list must show neither, and the table still counts its original 8 classes.
    const QStringList codes = listed(data.tbClassi, QStringLiteral("CL_COD"));
    EXPECT_TRUE(codes.contains(QStringLiteral("CUM")));
    EXPECT_FALSE(codes.contains(QStringLiteral("VET")));
    EXPECT_EQ(committed(QStringLiteral("select count(*) from CLASSI")),
              QStringList{QStringLiteral("8")});
}

// Giving up, with Annulla or the window's close button, closes the window even when undoing
// fails; the failure is reported. OK with the same failure keeps the window open.
TEST_F(ReferenceForms, GivingUpClosesTheWindowEvenWhenUndoingFails) {
    const QString failure = QStringLiteral("Lettura della tabella non riuscita");
    // One way of giving up on one window. The table is the dataset whose reopening is made to
    // fail, and it must be the one the window works on. The giveUp functions cast the dialog back
    // to its own class to reach the button, so they must match the class that open creates.
    struct Case {
        const char* name;
        ds::Dataset& table;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog&)> giveUp;
    };
    const Case cases[] = {
        {"tipi, Annulla", data.tbTipiGara, [&] { return std::make_unique<TTipiGaraForm>(data); },
         [](QDialog& w) { click(static_cast<TTipiGaraForm&>(w).btnAnnulla); }},
        {"tipi, chiusura", data.tbTipiGara, [&] { return std::make_unique<TTipiGaraForm>(data); },
         [](QDialog& w) { w.close(); }},
        {"classi, Annulla", data.tbClassi,
         [&] { return std::make_unique<TClassiCategForm>(data, TClassiCategForm::Kind::Classi); },
         [](QDialog& w) { click(static_cast<TClassiCategForm&>(w).btnAnnulla); }},
        {"categorie, chiusura", data.tbCateg,
         [&] {
             return std::make_unique<TClassiCategForm>(data, TClassiCategForm::Kind::Categorie);
         },
         [](QDialog& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reporter is shared by all cases, and the check at the end expects exactly the
        // messages of this one.
        reporter.texts.clear();
        const std::unique_ptr<QDialog> window = c.open();
        show(*window);
        // Set only after the window is shown, so the failure hits the reading that follows OK or
        // giving up and not the opening of the window.
        c.table.afterOpen = [&](ds::Dataset&) { throw std::runtime_error(failure.toStdString()); };

        window->accept();  // OK: the failure keeps the window
        EXPECT_TRUE(window->isVisible());
        c.giveUp(*window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), QDialog::Rejected);
        // One message from OK and one from giving up.
        EXPECT_EQ(reporter.texts, (QStringList{failure, failure}));

        // The hook refers to local variables of this test, while the table lives on in the
        // fixture, so it must not stay set. Opening the table again gives the next case a working
        // one: the first two cases share tbTipiGara.
        c.table.afterOpen = nullptr;
        c.table.open();
    }
}

}  // namespace
