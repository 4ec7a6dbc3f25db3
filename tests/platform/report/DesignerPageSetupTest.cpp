// The designer's page setup through its own dialog, on a copy of the labels' template: a setup
// the reader would refuse is refused with its words and never reaches the file; four columns
// bring every object into the narrower cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/report/DesignerWindow.h"
#include "support/ScriptedPrompter.h"

namespace {

using report::DesignerWindow;

const QString Labels = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports/Etichette.rep");

// Only names are registered here, without rows, unlike a printout's data: enough for the editor to
// know which fields exist.
report::ReportData labelNames() {
    report::ReportData data;
    data.addDataset(QStringLiteral("frdsPiazzole"),
                    {"IS_TESSERA", "AR_COGNOME", "AR_NOME", "AR_COMPAGNIA", "IS_PIAZZOLA",
                     "IS_CAPOSQ", "IS_CLASSE", "IS_CATEG", "PASSCODE", "PASSCODE_QR"});
    data.addDataset(QStringLiteral("Gara"), {"GA_DATA", "GA_DESCRI"});
    return data;
}

QByteArray contentOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DesignerPageSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("Etichette.rep"));
        ASSERT_TRUE(QFile::copy(Labels, file));
        // The copy inherits the source's permissions, so writing is allowed explicitly before the
        // tests save to it.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        window = std::make_unique<DesignerWindow>(file, Labels, names, prompter);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens "Imposta pagina…", sets the label columns and their gap, presses OK.
    void setColumns(int columns, double gap) {
        // Must be queued before editPage(), which does not return while its modal dialog is open.
        // The timer fires inside the dialog's own event loop, where the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [columns, gap] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* count = dialog->findChild<QSpinBox*>(QStringLiteral("columns"));
            auto* between = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("columnGap"));
            // If a field is not found the dialog is still accepted below, so the test fails on its
            // expectations instead of hanging in editPage().
            if (count && between) {
                count->setValue(columns);
                between->setValue(gap);
            }
            dialog->accept();
        });
        window->editPage();
    }

    QTemporaryDir dir;
    QString file;
    report::ReportData names = labelNames();
    ScriptedPrompter prompter;
    std::unique_ptr<DesignerWindow> window;
};

}  // namespace

TEST_F(DesignerPageSetupTest, ASetupTheReaderRefusesCannotBeSaved) {
    const QByteArray before = contentOf(file);
    // A copy of the current setup, used just to obtain the reader's words for the fault; the
    // editor's own page is untouched.
    report::PageSetup crowded = window->editor().report().page;
    crowded.columns = 4;
    crowded.columnGap = 69;  // 210 - 3 x 69 = 3 mm for four labels
    prompter.expectShow(
        QStringLiteral("La pagina non è stata cambiata: %1.").arg(report::pageFault(crowded)),
        QStringLiteral("Imposta pagina"));
    // Enters the same values as in the copy, so the message shown must carry the fault computed
    // from it.
    setColumns(4, 69);
    EXPECT_TRUE(prompter.done());
    // The template keeps its three columns: a refused setup is dropped whole, not applied in part.
    EXPECT_EQ(window->editor().report().page.columns, 3);
    EXPECT_FALSE(window->editor().isModified());

    // Ctrl+S saves even with nothing changed: the file is the same template
    EXPECT_TRUE(window->saveTemplate());
    // Compares the parsed templates and not the bytes, since saving may lay out the same content
    // differently.
    EXPECT_EQ(report::readTemplate(file), report::readTemplate(Labels));
    EXPECT_NE(contentOf(file), QByteArray());
    // The bytes read before the save parse to the same template too, so nothing was lost on the
    // way through the designer.
    EXPECT_EQ(report::parseTemplate(before, file), report::readTemplate(file));
}

TEST_F(DesignerPageSetupTest, FourColumnsKeepEveryObjectInTheNarrowerCell) {
    setColumns(4, 0);
    const report::Template& t = window->editor().report();
    ASSERT_EQ(t.page.columns, 4);
    // With no gap the cell is 52.5 mm wide, against 70 mm with three columns, so objects that
    // reached further right have to be brought in.
    const double cell = 210.0 / 4;
    for (const report::ReportObject& o : t.bands.at(0).objects) {
        SCOPED_TRACE(o.name.toStdString());
        EXPECT_GE(o.geometry.left(), 0);
        // The tolerance absorbs floating-point rounding when an edge falls exactly on the cell's
        // limit.
        EXPECT_LE(o.geometry.right(), cell + 1e-9);
    }
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    window->grab().save(dir.filePath(QStringLiteral("designer-four-columns.png")));
    if (const QByteArray out = qgetenv("TRIVOLA_TEST_PICTURES"); !out.isEmpty())
        window->grab().save(QString::fromLocal8Bit(out) +
                            QStringLiteral("/designer-four-columns.png"));

    ASSERT_TRUE(window->saveTemplate());
    const report::Template saved = report::readTemplate(file);
    EXPECT_EQ(saved.page.columns, 4);
    // t refers to the editor's own report, so this checks that the file holds the objects as they
    // were fitted, not as they were shipped.
    EXPECT_EQ(saved.bands, t.bands);
}
