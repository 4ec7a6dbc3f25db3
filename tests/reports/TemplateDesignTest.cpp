/*
 * Follows a printout template from the source tree to the program's folder, through the designer
 * opened from the settings, and back to the printed page. Each test works in a temporary program
 * folder, so its edits stay off the shipped templates. The settings form is given that folder and
 * a runDesigner hook, which receives the designer window while a button's click is being handled;
 * what the hook checks or edits is therefore done when click returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/report/DesignCanvas.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/PropertyPanel.h"
#include "reports/Reports.h"
#include "reports/TemplateDesign.h"
#include "scoring/ScoringFixture.h"
#include "shell/ImpostazioniForm.h"

namespace {

const QString Shipped = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray contentOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content; the file is closed on return, so the next reader sees it complete. A
// failed assertion leaves only this helper, not the test that called it.
void writeFile(const QString& file, const QByteArray& content) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// What the build does with a template beside the program (the same script the build runs).
int stage(const QString& source, const QString& target) {
    // Waits for cmake to end and returns its exit code, with a negative number if it could not
    // start or crashed. The definitions must stand before -P, or the script would not see them.
    return QProcess::execute(
        QStringLiteral("cmake"),
        {QStringLiteral("-DSOURCE=") + source, QStringLiteral("-DTARGET=") + target,
         QStringLiteral("-P"), QStringLiteral(TRIVOLA_SOURCE_DIR "/cmake/StageOnce.cmake")});
}

class TemplateDesignTest : public ScoringFixture {};

}  // namespace

TEST(TemplateStaging, ABuildNeverOverwritesATemplateTheClubChanged) {
    QTemporaryDir program;
    const QString shipped = Shipped + QStringLiteral("/BusteScore.rep");
    const QString mine = program.filePath(QStringLiteral("BusteScore.rep"));
    ASSERT_EQ(stage(shipped, mine), 0);
    EXPECT_EQ(contentOf(mine), contentOf(shipped));  // the first build puts it there
    writeFile(mine, "<report name=\"BusteScore\"/>\n");
    // The second run has to succeed as well: finding a template already there is no error, it is
    // just left alone.
    ASSERT_EQ(stage(shipped, mine), 0);
    EXPECT_EQ(contentOf(mine), QByteArray("<report name=\"BusteScore\"/>\n"));
}

TEST_F(TemplateDesignTest, TheSettingsOpenTheDesignerOnTheTwoTemplatesBesideTheProgram) {
    QTemporaryDir program;
    for (const char* name : {"BusteScore", "Etichette"}) {
        ASSERT_TRUE(
            QFile::copy(Shipped + QStringLiteral("/%1.rep").arg(QLatin1String(name)),
                        program.filePath(QStringLiteral("%1.rep").arg(QLatin1String(name)))));
    }
    TImpostazioniForm settings(data);
    settings.setProgramDir(program.path());
    QStringList opened;
    // The same hook serves both buttons, so the list ends up with the files in the order of the
    // clicks.
    settings.runDesigner = [&](report::DesignerWindow& designer) {
        opened << designer.editor().file();
        // every name the shipped template uses is known to the designer
        EXPECT_EQ(designer.editor().templateFault(), QString());
    };
    settings.BitBtn6->click();
    settings.BitBtn7->click();
    EXPECT_EQ(opened, (QStringList{program.filePath(QStringLiteral("BusteScore.rep")),
                                   program.filePath(QStringLiteral("Etichette.rep"))}));
    // Only the path is compared; the test does not look for a file there.
    EXPECT_EQ(reports::originalTemplate(program.path(), QStringLiteral("Etichette")),
              program.filePath(QStringLiteral("ModelliOriginali/Etichette.rep")));
}

TEST_F(TemplateDesignTest, AFieldMovedInTheDesignerPrintsAtItsNewPlace) {
    addCompetition(1, 2, 6, 3);
    addArchers({{101, QStringLiteral("C01")}});
    addEntries({{101, "SEM", "AS", 0, 0, 1, {}, 1, 2}});
    QTemporaryDir program;
    ASSERT_TRUE(QFile::copy(Shipped + QStringLiteral("/BusteScore.rep"),
                            program.filePath(QStringLiteral("BusteScore.rep"))));
    // A copy takes over the permissions of its source, so one made from a read-only source tree
    // could not be saved by the designer.
    QFile::setPermissions(program.filePath(QStringLiteral("BusteScore.rep")),
                          QFile::ReadOwner | QFile::WriteOwner);
    // Builds a new Reports on each call, so the second call prints from the template as saved by
    // then. The item is returned by value because the prepared pages end with the call.
    const auto nameOnEnvelope = [&] {
        const report::PreparedReport envelopes =
            reports::Reports(data, program.path()).PrintButtReport(1, 3);
        for (const report::PreparedItem& item : envelopes.pages.at(0).items)
            if (item.text == QStringLiteral("ARCIERE0101 Nome")) return item;
        ADD_FAILURE() << "the name is not on the envelope";
        return report::PreparedItem();
    };
    const report::PreparedItem before = nameOnEnvelope();

    TImpostazioniForm settings(data);
    settings.setProgramDir(program.path());
    settings.runDesigner = [&](report::DesignerWindow& designer) {
        designer.show();
        // The mouse events need a canvas laid out on screen. An assertion that fails in here ends
        // the hook only, and the test goes on after the click.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
        report::DesignCanvas* canvas = designer.canvas();
        // the archer's name on the data band (band 2), dragged 10 mm to the right
        const report::ObjectRef name{2, 2};
        // The reference is a pair of positions in the template. If its objects were reordered it
        // would point at another one, and this stops the drag before it moves the wrong field.
        ASSERT_EQ(designer.editor().object(name).name, QStringLiteral("Nome"));
        const QPoint from =
            canvas->toPixels(2, designer.editor().object(name).geometry.center()).toPoint();
        // The distance is rounded to whole pixels: at 4 pixels to the millimetre, 10 mm make 40.
        const QPoint to = from + QPointF(10 * canvas->pixelsPerMm(), 0).toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        // Moves halfway first and then to the end, as a real drag passes through points in
        // between. The events are built by hand to carry the left button as held down, which marks
        // them as a drag.
        for (const QPoint& at : {(from + to) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), canvas->mapToGlobal(QPointF(at)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        // and a larger font through the panel
        report::PropertyPanel* panel = designer.panel();
        panel->size->setFocus();
        // Without the selection the typed digits would join the 12 already there instead of
        // replacing it. Return then commits the value.
        panel->size->selectAll();
        QTest::keyClicks(panel->size, QStringLiteral("14"));
        QTest::keyClick(panel->size, Qt::Key_Return);
        EXPECT_TRUE(designer.saveTemplate());
    };
    settings.BitBtn6->click();

    const report::PreparedItem after = nameOnEnvelope();
    // Positions are in millimetres, so the drag shows as exactly 10 on the left edge and as
    // nothing on the top one. The old size of 12 is checked too, to prove that 14 came from the
    // panel.
    EXPECT_DOUBLE_EQ(after.rect.left(), before.rect.left() + 10);
    EXPECT_DOUBLE_EQ(after.rect.top(), before.rect.top());
    EXPECT_DOUBLE_EQ(after.font.size, 14);
    EXPECT_DOUBLE_EQ(before.font.size, 12);
}

// The designer from the settings evaluates what is typed on a row of the printout's own kinds of
// value, taken from the database's columns: a card divided by zero is refused as typed, a
// competition's date formats as a date, and the shipped labels evaluate whole.
TEST_F(TemplateDesignTest, TheDesignerEvaluatesExpressionsOnASampleRowOfTheColumnsKinds) {
    QTemporaryDir program;
    ASSERT_TRUE(QFile::copy(Shipped + QStringLiteral("/Etichette.rep"),
                            program.filePath(QStringLiteral("Etichette.rep"))));
    TImpostazioniForm settings(data);
    settings.setProgramDir(program.path());
    // The checks live inside the hook and would pass unnoticed if the designer never opened, hence
    // the flag tested at the end.
    bool opened = false;
    settings.runDesigner = [&](report::DesignerWindow& designer) {
        opened = true;
        const report::TemplateEditor& editor = designer.editor();
        EXPECT_EQ(editor.templateFault(), QString());
        // An empty fault means the expression evaluated. The same field divided by 2 passes, so
        // the refusal comes from the zero and not from the field.
        EXPECT_EQ(editor.textFault(QStringLiteral("[frdsPiazzole.\"IS_TESSERA\" / 0]")),
                  QStringLiteral("Divisione per zero"));
        EXPECT_EQ(editor.textFault(QStringLiteral("[frdsPiazzole.\"IS_TESSERA\" / 2]")), QString());
        EXPECT_EQ(
            editor.textFault(QStringLiteral("[FormatDateTime('dd/MM/yyyy', Gara.\"GA_DATA\")]")),
            QString());
        EXPECT_EQ(editor.textFault(QStringLiteral(
                      "[FormatDateTime('dd/MM/yyyy', frdsPiazzole.\"AR_COGNOME\")]")),
                  QStringLiteral("Valore non data: 'Testo'"));
        // the passcode the printout works out is a sample too, a passcode as printed
        EXPECT_TRUE(editor
                        .textFault(QStringLiteral(
                            "[FormatDateTime('dd/MM/yyyy', frdsPiazzole.\"PASSCODE\")]"))
                        .startsWith(QStringLiteral("Valore non data: '")));
        EXPECT_EQ(editor.textFault(QStringLiteral("Codice [frdsPiazzole.\"PASSCODE\"]")), QString());
    };
    settings.BitBtn7->click();
    EXPECT_TRUE(opened);
}
