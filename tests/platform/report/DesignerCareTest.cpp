// The designer as a volunteer meets it: it fits a small screen, the wheel over its property
// panel scrolls rather than editing, a template another PC wrote meanwhile is not overwritten
// unasked, an expression that cannot be evaluated is refused, and labels near the sheet's edge
// are pointed out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "platform/report/DesignCanvas.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/PropertyPanel.h"
#include "support/ScriptedPrompter.h"

namespace {

using report::DesignerWindow;
using report::HAlign;
using report::ObjectRef;

// Compiled in from the source tree and ending in a slash, so a file name can be appended directly.
// Tests read from here and write only to copies.
const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports/");

// The labels' names, each dataset with one row of typical values: what the designer's check
// evaluates every expression on.
report::ReportData sampleNames() {
    // One word serves for all the text fields. It is deliberately not a date: the refused
    // FormatDateTime expression below quotes it in its message.
    const QVariant Sample = QStringLiteral("Testo");
    report::ReportData data;
    // The values in the row stand in the order of the field names, ten of each, so a field added
    // to one list needs its value at the same place in the other.
    data.addDataset(QStringLiteral("frdsPiazzole"),
                    {"IS_TESSERA", "AR_COGNOME", "AR_NOME", "AR_COMPAGNIA", "IS_PIAZZOLA",
                     "IS_CAPOSQ", "IS_CLASSE", "IS_CATEG", "PASSCODE", "PASSCODE_QR"})
        .addRow({qlonglong(1), Sample, Sample, Sample, qlonglong(1), qlonglong(1), Sample, Sample,
                 QStringLiteral("ACDEFGHJKM"), QByteArray()});
    // A real QDate, so that expressions which format the competition's date can be evaluated on
    // this row.
    data.addDataset(QStringLiteral("Gara"), {"GA_DATA", "GA_DESCRI"})
        .addRow({QDate(2024, 9, 15), Sample});
    return data;
}

// A file that cannot be opened reads as an empty array, the same as an empty file, so comparing
// two results does not prove that either file exists.
QByteArray contentOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DesignerCareTest : public ::testing::Test {
  protected:
    // Works on a copy in the temporary folder, so saving cannot alter the shipped template. A
    // failed ASSERT here leaves this helper but not the test that called it.
    void open(const QString& name) {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(name + QStringLiteral(".rep"));
        ASSERT_TRUE(QFile::copy(Templates + name + QStringLiteral(".rep"), file));
        // QFile::copy carries the source's permissions over, and a read-only source tree would
        // otherwise make every save fail.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        window = std::make_unique<DesignerWindow>(file, QString(), names, prompter);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    report::TemplateEditor& editor() { return window->editor(); }
    // Looks in band 0 alone. A missing name records a failure and returns a default reference, so
    // the test goes on after it.
    ObjectRef named(const QString& name) {
        const auto& objects = editor().band(0).objects;
        for (int o = 0; o < int(objects.size()); ++o)
            if (objects[size_t(o)].name == name) return {0, o};
        ADD_FAILURE() << "no object " << name.toStdString();
        return {};
    }
    // One notch of the wheel, downwards, over a widget.
    static void wheel(QWidget* over) {
        const QPointF at(over->width() / 2.0, over->height() / 2.0);
        // Qt counts the wheel in eighths of a degree: 120 is one notch of 15 degrees, and the
        // minus sign turns it towards the user.
        QWheelEvent notch(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Delivered before the call returns. A wheel event the widget ignores is passed on to its
        // parents, which is how it can reach the scroll area around the panel.
        QApplication::sendEvent(over, &notch);
    }

    QTemporaryDir dir;
    QString file;
    report::ReportData names = sampleNames();
    ScriptedPrompter prompter;
    // Declared last and so destroyed first, while the prompter, the names and the folder it was
    // opened with still exist.
    std::unique_ptr<DesignerWindow> window;
};

}  // namespace

TEST_F(DesignerCareTest, TheWindowAndItsStatusLineFitTheScreen) {
    open(QStringLiteral("Etichette"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(window->width(), area.width());
    EXPECT_LE(window->height(), area.height());
    // Stricter than the two size checks: a window small enough but placed partly off the screen
    // fails here.
    EXPECT_TRUE(area.contains(window->geometry())) << area.width() << "x" << area.height();
    // A picture is kept for looking at only when the variable names a folder; the test's result
    // does not depend on it.
    if (const QByteArray out = qgetenv("TRIVOLA_TEST_PICTURES"); !out.isEmpty())
        window->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/designer-screen.png"));
    auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    // The label's own position is relative to its parent, so its corner is mapped to the window
    // first. The whole label must lie inside, not just its corner.
    EXPECT_TRUE(
        window->rect().contains(QRect(status->mapTo(window.get(), QPoint()), status->size())));
}

TEST_F(DesignerCareTest, TheWheelOverAFieldScrollsThePanelAndChangesOnlyAFocusedOne) {
    open(QStringLiteral("Etichette"));
    const ObjectRef name = named(QStringLiteral("Nome"));
    editor().select({name});
    // The object was selected through the editor and not by a click, so the panel is told to show
    // it.
    window->panel()->showSelection();
    QComboBox* align = window->panel()->align;
    // A scroll area holds its widget inside a viewport, hence two parents up from the panel.
    auto* area = qobject_cast<QScrollArea*>(window->panel()->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    // Starts from the top, so that any value above 0 after the notch proves the panel scrolled.
    area->verticalScrollBar()->setValue(0);
    window->activateWindow();
    // A widget has the keyboard focus only in the active window; without this wait the hasFocus()
    // checks would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->canvas()->setFocus();
    ASSERT_FALSE(align->hasFocus());
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);  // the panel is taller than its room

    wheel(align);
    EXPECT_EQ(editor().object(name).halign, HAlign::Left);
    EXPECT_EQ(align->currentIndex(), 0);
    EXPECT_FALSE(editor().isModified());
    EXPECT_GT(area->verticalScrollBar()->value(), 0);

    // in the field the user chose, the wheel is the field's
    align->setFocus();
    ASSERT_TRUE(align->hasFocus());
    // The same notch now moves the list one entry on, from Left to Center, and the change reaches
    // the template.
    wheel(align);
    EXPECT_EQ(editor().object(name).halign, HAlign::Center);
}

TEST_F(DesignerCareTest,
       ATemplateWrittenElsewhereSinceItWasOpenedIsOverwrittenOnlyWhenTheUserSays) {
    open(QStringLiteral("Etichette"));
    editor().select({named(QStringLiteral("Nome"))});
    // An unsaved change made here, so that both sides have something to lose.
    editor().moveSelection(1, 0);
    // the designer of another PC saves the shared file meanwhile
    report::Template theirs = report::readTemplate(file);
    theirs.bands[0].objects[0].text = QStringLiteral("Piazzola dell'altra postazione");
    report::saveTemplate(theirs, file);
    // Taken after the other save, so the check after the answer No compares with their version and
    // not with the one opened.
    const QByteArray written = contentOf(file);
    const QString question =
        QStringLiteral(
            "Il modello di stampa %1 è stato cambiato da un altro programma o da "
            "un'altra postazione dopo che è stato aperto qui. Sovrascriverlo con le "
            "modifiche fatte qui? Quelle fatte altrove andranno perse.")
            .arg(QDir::toNativeSeparators(file));

    prompter.expectAsk(question, QStringLiteral("Modello di stampa"), ui::Button::No);
    EXPECT_FALSE(window->saveTemplate());
    EXPECT_EQ(contentOf(file), written);
    // Refusing to overwrite must not drop the user's own work: it stays marked as unsaved and can
    // be saved by the next attempt.
    EXPECT_TRUE(editor().isModified());

    prompter.expectAsk(question, QStringLiteral("Modello di stampa"), ui::Button::Yes);
    EXPECT_TRUE(window->saveTemplate());
    EXPECT_EQ(report::readTemplate(file), editor().report());
    // once saved here, the file is this designer's again: no question
    editor().moveSelection(1, 0);
    // No question is scripted for this save, because the one before it made the file's state known
    // to the window again.
    EXPECT_TRUE(window->saveTemplate());
    EXPECT_TRUE(prompter.done());
}

TEST_F(DesignerCareTest, AnExpressionThatCannotBeEvaluatedOnASampleRowIsRefused) {
    open(QStringLiteral("Etichette"));
    EXPECT_EQ(editor().templateFault(), QString());
    // every name exists; the values cannot be made
    EXPECT_EQ(editor().textFault(QStringLiteral("[frdsPiazzole.\"IS_TESSERA\" / 0]")),
              QStringLiteral("Divisione per zero"));
    EXPECT_EQ(
        editor().textFault(QStringLiteral("[FormatDateTime('dd/MM/yyyy', frdsPiazzole.AR_NOME)]")),
        QStringLiteral("Valore non data: 'Testo'"));
    // expressionFault() takes the bare expression, while textFault() takes a text with its
    // expressions in square brackets.
    EXPECT_EQ(editor().expressionFault(QStringLiteral("frdsPiazzole.IS_PIAZZOLA mod 0")),
              QStringLiteral("Divisione per zero"));
    // The counterpart: 1 / 2 on the same field passes, so it is the zero that is refused and not
    // the division.
    EXPECT_EQ(editor().textFault(QStringLiteral("[frdsPiazzole.\"IS_TESSERA\" / 2]")), QString());

    // in a template read from a file, the check names the object and the file is not written
    const QByteArray before = contentOf(file);
    report::ReportObject tessera = editor().object(named(QStringLiteral("Tessera")));
    tessera.text = QStringLiteral("[frdsPiazzole.\"IS_TESSERA\" / 0]");
    // updateObject() accepts the faulty text; it is the check made at saving that stops it from
    // reaching the file.
    editor().updateObject(named(QStringLiteral("Tessera")), tessera);
    EXPECT_EQ(editor().templateFault(),
              QStringLiteral("Modello di stampa Etichette, oggetto Tessera: Divisione per zero "
                             "(provando l'espressione su una riga d'esempio)"));
    prompter.expectShow(editor().templateFault(), QStringLiteral("Modello di stampa"));
    EXPECT_FALSE(window->saveTemplate());
    EXPECT_EQ(contentOf(file), before);
    EXPECT_TRUE(prompter.done());
}

TEST_F(DesignerCareTest, TheLabelsKeepOffTheSheetsEdgeAndATextMovedNearItIsPointedOut) {
    open(QStringLiteral("Etichette"));
    auto* warning = window->findChild<QLabel*>(QStringLiteral("marginWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isHidden());
    EXPECT_EQ(report::marginWarning(editor().report()), QString());

    editor().select({named(QStringLiteral("Gara"))});
    editor().moveSelection(0, 3);  // 28 + 3 + 4.5 in the last row: 2 mm above the bottom edge
    // The move was made on the editor itself, so the canvas's change is announced by hand before
    // the label is read.
    window->canvas()->changed();
    EXPECT_EQ(warning->text(),
              QStringLiteral("Il testo «Gara» arriva a 2,0 mm dal bordo inferiore del foglio: "
                             "molte stampanti non stampano nei 5,0 mm vicini al bordo e lo "
                             "taglierebbero."));
    EXPECT_FALSE(warning->isHidden());
}

// Every shipped printout keeps its texts inside what common printers print.
TEST(PrinterMargin, NoShippedTemplateComesNearTheSheetsEdge) {
    // The names are listed by hand: a new shipped template is covered only once it is added here.
    for (const char* name :
         {"BusteScore", "Classifica", "ClassificaSpec", "Etichette", "IscrittiEPiazzole",
          "IscrittiPerCompagnia", "Piazzole", "Riepilogo"}) {
        SCOPED_TRACE(name);
        const report::Template t =
            report::readTemplate(Templates + QLatin1String(name) + QStringLiteral(".rep"));
        EXPECT_EQ(report::marginWarning(t), QString());
        EXPECT_EQ(report::bandsFault(t), QString());
    }
}

TEST(PrinterMargin, ATextOnTheRightmostLabelIsMeasuredFromTheRightEdge) {
    report::Template t = report::readTemplate(Templates + QStringLiteral("Etichette.rep"));
    // Taken by reference, so the width changes in the template in memory; the shipped file is not
    // written. The text then ends at 5 + 62 = 67 mm of a 70 mm label, 3 mm from the sheet's right
    // edge.
    for (report::ReportObject& o : t.bands[0].objects)
        if (o.name == QStringLiteral("Nome")) o.geometry.setWidth(62);  // 5 + 62 of 70
    EXPECT_TRUE(report::marginWarning(t).startsWith(
        QStringLiteral("Il testo «Nome» arriva a 3,0 mm dal bordo destro del foglio")))
        << report::marginWarning(t).toStdString();
}
