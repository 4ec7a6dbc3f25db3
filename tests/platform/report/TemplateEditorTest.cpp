/*
 * Puts a TemplateEditor through moves, resizes, undo, name checks and saving, and compares the
 * template it holds with worked-out results. Each test starts from the same two-band template and
 * the same small set of known names, so the expected millimetres can be traced from those two
 * helpers. Moving, resizing and deleting act on the current selection, which is why a select or an
 * added object comes first. Only the saving test touches the disk, inside a temporary folder; the
 * others pass a file name that is never written.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/report/TemplateEditor.h"
#include "support/ReadOnlyFolder.h"

using namespace report;

namespace {

// A page 100 mm wide with 10 mm margins: bands 80 mm wide. Band 0 is 20 mm high with a text
// at (10, 5) of 30 x 5 and a line; band 1 a label cell of two columns (35 mm wide).
Template sample() {
    Template t;
    t.name = QStringLiteral("Prova");
    t.page.size = QSizeF(100, 150);
    Band header;
    header.kind = Band::Kind::PageHeader;
    header.height = 20;
    ReportObject text;
    text.geometry = QRectF(10, 5, 30, 5);
    text.text = QStringLiteral("[Dati.\"NOME\"]");
    ReportObject line;
    line.kind = ReportObject::Kind::Line;
    // Spans the full 80 mm of the band and lies at 19 mm of its 20, so it sets the lowest height
    // band 0 can be given.
    line.geometry = QRectF(0, 19, 80, 0);
    header.objects = {text, line};
    Band data;
    data.dataset = QStringLiteral("Dati");
    data.height = 10;
    t.bands = {header, data};
    return t;
}

// The names expressions are checked against. The text in sample() uses NOME, so the untouched
// sample can be saved; COGNOME and Altro are absent and serve as unknown names.
ReportData names() {
    ReportData data;
    data.addDataset(QStringLiteral("Dati"), {QStringLiteral("NOME"), QStringLiteral("POS")});
    data.setVariable(QStringLiteral("Versione"), QStringLiteral("1.0"));
    return data;
}

// Band index first, then the object's index in that band.
const ObjectRef Text{0, 0};
const ObjectRef Line{0, 1};

}  // namespace

TEST(TemplateEditor, ChangesKeepToTheGridAndTheBand) {
    struct Case {
        const char* name;
        std::function<void(TemplateEditor&)> change;
        QRectF expected;  // the text's geometry afterwards
    };
    // From (10, 5) a move by (2.4, 1.6) reaches (12.4, 6.6), which the grid rounds to (12, 7). At
    // the right edge a 30 mm text can start no further than 80 - 30 = 50. A resize by 4.7 gives
    // 34.7, rounded to 35, and one larger than the band ends as the whole band, so the top left
    // corner moves to (0, 0) too.
    const Case cases[] = {
        {"move snaps to whole millimetres", [](TemplateEditor& e) { e.moveSelection(2.4, 1.6); },
         QRectF(12, 7, 30, 5)},
        {"move without the grid", [](TemplateEditor& e) { e.setSnap(false); e.moveSelection(2.4, 1.6); },
         QRectF(12.4, 6.6, 30, 5)},
        {"move stops at the band's right edge", [](TemplateEditor& e) { e.moveSelection(70, 0); },
         QRectF(50, 5, 30, 5)},
        {"move stops at the top", [](TemplateEditor& e) { e.moveSelection(0, -9); },
         QRectF(10, 0, 30, 5)},
        {"resize snaps", [](TemplateEditor& e) { e.resizeSelection(4.7, 0.4); }, QRectF(10, 5, 35, 5)},
        {"resize never below the grid", [](TemplateEditor& e) { e.resizeSelection(-40, -40); },
         QRectF(10, 5, 1, 1)},
        {"resize never past the band", [](TemplateEditor& e) { e.resizeSelection(100, 100); },
         QRectF(0, 0, 80, 20)},
        {"geometry typed in", [](TemplateEditor& e) { e.setGeometry(Text, QRectF(3.2, 4.9, 20, 6)); },
         QRectF(3, 5, 20, 6)},
    };
    const ReportData data = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case, so that a grid switched off or a moved text does not carry
        // over into the next one.
        TemplateEditor editor(sample(), QStringLiteral("x.rep"), data);
        editor.select({Text});
        c.change(editor);
        EXPECT_EQ(editor.object(Text).geometry, c.expected);
        EXPECT_EQ(editor.object(Line).geometry, QRectF(0, 19, 80, 0));  // not selected
        EXPECT_TRUE(editor.isModified());
    }
}

TEST(TemplateEditor, BandHeightsAndLabelCells) {
    const ReportData data = names();
    TemplateEditor editor(sample(), QStringLiteral("x.rep"), data);
    editor.setBandHeight(0, 30.3);
    EXPECT_EQ(editor.band(0).height, 30);
    editor.setBandHeight(0, 3);  // the line at 19 mm needs the height
    EXPECT_EQ(editor.band(0).height, 19);

    PageSetup labels = editor.report().page;
    labels.columns = 2;
    editor.setPage(labels);
    // Adding an object also selects it, so the move below needs no select of its own.
    const ObjectRef added = editor.addObject(1, ReportObject::Kind::Text);
    EXPECT_EQ(editor.selection(), std::vector<ObjectRef>{added});
    // Far beyond both edges, so the object stops in the cell's bottom right corner: left 40 - 30 =
    // 10, top 10 - 5 = 5.
    editor.moveSelection(100, 100);
    // a label cell is (80 - 0) / 2 = 40 mm wide
    EXPECT_EQ(editor.object(added).geometry, QRectF(10, 5, 30, 5));
}

TEST(TemplateEditor, UndoAndRedoWalkTheChangesBackAndForth) {
    const ReportData data = names();
    TemplateEditor editor(sample(), QStringLiteral("x.rep"), data);
    // A copy, not a reference, since the editor's own template changes with the steps that follow.
    const Template original = editor.report();
    EXPECT_FALSE(editor.canUndo());
    editor.select({Text, Line});
    editor.moveSelection(1, 0);
    const Template moved = editor.report();
    editor.select({Line});
    editor.deleteSelection();
    EXPECT_EQ(editor.band(0).objects.size(), 1u);
    editor.setBandHeight(0, 25);

    // Three steps are recorded: move, delete, height. These two undos take back the height and the
    // deletion, leaving the move.
    editor.undo();
    editor.undo();
    EXPECT_EQ(editor.report(), moved);
    EXPECT_TRUE(editor.canRedo());
    editor.redo();
    EXPECT_EQ(editor.band(0).objects.size(), 1u);
    editor.undo();
    editor.undo();
    EXPECT_EQ(editor.report(), original);
    EXPECT_FALSE(editor.isModified());  // back where the file is
    EXPECT_FALSE(editor.canUndo());

    // a new change after undoing drops what could be redone
    editor.redo();
    editor.select({Text});
    // The redo above brought back only the move; the deletion and the height were still waiting to
    // be redone, and this resize discards them.
    editor.resizeSelection(5, 0);
    EXPECT_FALSE(editor.canRedo());
    editor.undo();
    EXPECT_EQ(editor.report(), moved);

    // a change that changes nothing is no step
    editor.select({Text});
    // If this were recorded as a step, the single undo after it would only remove the empty step
    // and the text would still be moved.
    editor.moveSelection(0, 0);
    editor.undo();
    EXPECT_EQ(editor.report(), original);
}

TEST(TemplateEditor, ExpressionsAreCheckedAgainstTheKnownNames) {
    const ReportData data = names();
    TemplateEditor editor(sample(), QStringLiteral("x.rep"), data);
    // An empty string means no fault. Page# and TotalPages# are accepted although names() does not
    // add them.
    EXPECT_EQ(editor.textFault(QStringLiteral("Pagina [Page#] di [TotalPages#], [Dati.\"POS\"]")), QString());
    EXPECT_EQ(editor.textFault(QStringLiteral("[Dati.\"COGNOME\"]")),
              QStringLiteral("Campo sconosciuto: Dati.\"COGNOME\""));
    EXPECT_EQ(editor.textFault(QStringLiteral("[Altro.\"NOME\"]")), QStringLiteral("Dataset sconosciuto: Altro"));
    EXPECT_EQ(editor.expressionFault(QStringLiteral("Versioni = '1'")),
              QStringLiteral("Variabile sconosciuta: Versioni"));
    EXPECT_TRUE(editor.expressionFault(QStringLiteral("Dati.POS >")).startsWith(QStringLiteral("Espressione non valida")));
    EXPECT_TRUE(editor.knownNames().contains(QStringLiteral("Dati.\"NOME\"")));
    EXPECT_TRUE(editor.knownNames().contains(QStringLiteral("Versione")));
    EXPECT_TRUE(editor.knownNames().contains(QStringLiteral("Page#")));
}

TEST(TemplateEditor, SavesAtOnceAndNeverLeavesABrokenFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Prova.rep"));
    const ReportData data = names();
    TemplateEditor editor(sample(), file, data);
    editor.select({Text});
    editor.moveSelection(5, 5);
    editor.save();
    EXPECT_FALSE(editor.isModified());
    EXPECT_EQ(readTemplate(file), editor.report());
    // The file is closed when the lambda's local QFile goes out of scope, before the editor saves
    // again.
    const QByteArray saved = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // a template that would fail at print time is not saved
    ReportObject broken = editor.object(Text);
    broken.text = QStringLiteral("[Dati.\"COGNOME\"]");
    // The editor accepts the unknown field here; it is the save that refuses it.
    editor.updateObject(Text, broken);
    EXPECT_THROW(editor.save(), TemplateError);
    // Without this the next save would fail because of the unknown field, not because of the
    // folder.
    editor.undo();

    // a file that cannot be written: the old one stays as it was
    editor.select({Text});
    editor.moveSelection(1, 1);
    // Declared after dir, so it is destroyed first, before the temporary folder is removed.
    ReadOnlyFolder locked(dir.path());
    if (!locked.locked()) GTEST_SKIP() << "the folder cannot be made read-only here";
    try {
        editor.save();
        ADD_FAILURE() << "saved into a read-only folder";
    } catch (const TemplateError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Impossibile salvare il modello di stampa ") + file));
    }
    // A failed save must not mark the changes as saved, or the user could close and lose them.
    EXPECT_TRUE(editor.isModified());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), saved);
}
