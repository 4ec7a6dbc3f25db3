/*
 * Opens the program's list windows one after another on a small competition, triggers the CSV
 * export attached to the grid and compares the written file with what the grid shows. A table of
 * cases supplies a function that opens the window, the list name to be suggested and a text the
 * file must contain; one loop applies the same checks to each. The scripted user answers the file
 * dialog with a path in a temporary directory. A last test looks at the columns of the score
 * window directly, without writing a file.
 */
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "shell/GaraForm.h"
#include "competition/ReservationsPage.h"
#include "competition/ZGareForm.h"
#include "platform/ui/CsvExport.h"
#include "registers/ClassiCategForm.h"
#include "registers/TipiGaraForm.h"
#include "registers/ZArcieriForm.h"
#include "registers/ZCompagnieForm.h"
#include "scoring/ButtsPage.h"
#include "scoring/PiazzolaForm.h"
#include "scoring/ScoringFixture.h"

namespace {

// A window open on the fixture's day and the grid of it that is exported.
struct Opened {
    // Owns the window and through it the grid, so the plain pointer below is valid only as long as
    // this object lives.
    std::unique_ptr<QWidget> window;
    QTableView* grid = nullptr;
};

// The cases below open their windows through a reference to the fixture: its members are public.
class CsvExportWindowsTest : public ScoringFixture {
  public:
    // The data is chosen for what a CSV file can spoil: an accented surname for the encoding, and
    // a company description holding both a semicolon and quotes for the quoting.
    CsvExportWindowsTest() {
        addCompetition(1, 2, 4, 2);
        addArchers({{1, "A", 1, QString::fromUtf8("ROSSÌ")},
                    {2, "A", 0, "BIANCHI"},
                    {3, "B", 0, "VERDI"}});
        // Card 3 is given no butt, so the butts page has a row for the unassigned, with VERDI as
        // its entrant.
        addEntries({{.card = 1, .butt = 1, .role = 2}, {.card = 2, .butt = 1}, {.card = 3}});
        setScores(1, {120, 3, 1});
        execSql(data.dbTrivola,
                QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values ('A', :D)"),
                {QString::fromUtf8("ARCIERI DEL BOSCO; SEZIONE \"NORD\"")});
        execSql(data.dbTrivola,
                QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                               "PR_INATTESA, PR_PRIORITA) values (1, 1, 'A', 5, 0, 1)"),
                {});
    }
    QString ini(const char* name) const {
        // Settings files go to a temporary directory, so the windows start without settings saved
        // by an earlier run.
        return programDir.filePath(QString::fromLatin1(name) + QStringLiteral(".ini"));
    }
    // Shows the competition window on the wanted page and lets the caller pick the grid from it.
    Opened competitionPage(TGaraForm::Page page, std::function<QTableView*(TGaraForm&)> grid) {
        auto form = std::make_unique<TGaraForm>(data, 1, nullptr, &user, &random, ini("GaraForm"));
        form->show();
        form->PageControl1->setCurrentIndex(page);
        // The grid is fetched before the window is moved into the result. Braced initialisers are
        // evaluated left to right, so asking the form for its grid after the move would go through
        // an empty pointer. The cases below keep the same order.
        QTableView* chosen = grid(*form);
        return {std::move(form), chosen};
    }

    // Both directories are created anew for each test and removed with the fixture.
    QTemporaryDir programDir;
    QTemporaryDir outDir;
};

struct WindowCase {
    const char* name;
    std::function<Opened(CsvExportWindowsTest&)> open;
    const char* listName;
    const char* shown;  // a text the grid shows, which its file must hold too
};

TEST_F(CsvExportWindowsTest, EveryGridExportsWhatItShows) {
    using T = CsvExportWindowsTest;
    // The companies case shows the quoting: a field with a semicolon or quotes is wrapped in
    // quotes and its inner quotes are doubled, so "NORD" appears as ""NORD"". The scores case
    // expects 120, 3 and 1 side by side, as the fixture stored them for card 1.
    const WindowCase cases[] = {
        {"archers",
         [](T& t) {
             auto w =
                 std::make_unique<TZArcieriForm>(t.data, nullptr, t.ini("ZArcieriForm"), &t.user);
             QTableView* grid = w->DBGrid1;
             return Opened{std::move(w), grid};
         },
         "Arcieri", "ROSSÌ"},
        {"companies",
         [](T& t) {
             auto w = std::make_unique<TZCompagnieForm>(t.data, nullptr, t.ini("ZArcieriForm"));
             QTableView* grid = w->DBGrid1;
             return Opened{std::move(w), grid};
         },
         "Compagnie", "\"ARCIERI DEL BOSCO; SEZIONE \"\"NORD\"\"\""},
        {"competitions",
         [](T& t) {
             auto w = std::make_unique<TZGareForm>(t.data, t.user, nullptr, t.ini("ZGareForm"));
             QTableView* grid = w->RxDBGrid1;
             return Opened{std::move(w), grid};
         },
         "Gare", "Gara"},
        {"reservations",
         [](T& t) {
             return t.competitionPage(TGaraForm::Prenotazioni,
                                      [](TGaraForm& f) { return f.reservations->grid; });
         },
         "Prenotazioni", "A;5;1"},
        {"entrants per class",
         [](T& t) {
             return t.competitionPage(TGaraForm::Prenotazioni,
                                      [](TGaraForm& f) { return f.reservations->grdClassiCateg; });
         },
         "Iscritti per classe e categoria", "SEM"},
        {"entrants",
         [](T& t) {
             return t.competitionPage(TGaraForm::Iscritti,
                                      [](TGaraForm& f) { return f.entrants->grid; });
         },
         "Iscritti", "VERDI"},
        {"butts",
         [](T& t) {
             return t.competitionPage(TGaraForm::Piazzole,
                                      [](TGaraForm& f) { return f.butts->RxDBGrid2; });
         },
         "Piazzole", "Non Ass."},
        {"entrants of a butt",
         [](T& t) {
             return t.competitionPage(TGaraForm::Piazzole,
                                      [](TGaraForm& f) { return f.butts->RxDBGrid3; });
         },
         "Iscritti in piazzola", "VERDI Nome"},  // the first row: those without a butt
        {"scores",
         [](T& t) {
             auto w = std::make_unique<TPiazzolaForm>(t.data, t.random, 1, 1, nullptr, &t.user);
             QTableView* grid = w->RxDBGrid1;
             return Opened{std::move(w), grid};
         },
         "Punteggi piazzola 1", ";120;3;1"},
        {"competition types",
         [](T& t) {
             auto w = std::make_unique<TTipiGaraForm>(t.data);
             QTableView* grid = w->DBGrid1;
             return Opened{std::move(w), grid};
         },
         "Tipi di gara", ""},
        {"classes",
         [](T& t) {
             auto w = std::make_unique<TClassiCategForm>(t.data, TClassiCategForm::Kind::Classi);
             QTableView* grid = w->DBGrid1;
             return Opened{std::move(w), grid};
         },
         "Classi", "SEM"},
        {"categories",
         [](T& t) {
             auto w = std::make_unique<TClassiCategForm>(t.data, TClassiCategForm::Kind::Categorie);
             QTableView* grid = w->DBGrid1;
             return Opened{std::move(w), grid};
         },
         "Categorie", "AS"},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Opened opened = c.open(*this);
        ASSERT_NE(opened.grid, nullptr);
        QTableView& grid = *opened.grid;
        ui::CsvExportAction* action = nullptr;
        // The grid carries the export as one of its actions, which the context menu policy checked
        // below turns into a menu entry.
        for (QAction* a : grid.actions())
            if (auto* csv = qobject_cast<ui::CsvExportAction*>(a)) action = csv;
        ASSERT_NE(action, nullptr) << "no \"Esporta CSV…\" on the grid";
        EXPECT_EQ(action->text(), QString::fromUtf8("Esporta CSV…"));
        EXPECT_EQ(grid.contextMenuPolicy(), Qt::ActionsContextMenu);
        // An empty grid would make the checks on the rows meaningless, so the case stops here.
        ASSERT_GT(grid.model()->rowCount(), 0) << "the fixture shows nothing here";

        // Named after the case, so each export writes a file of its own and cannot be mistaken for
        // the result of the one before.
        const QString file = outDir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".csv"));
        // Must come before the trigger, or the file dialog would not reach the scripted user.
        action->setPrompter(&user);
        user.expectFile(QStringLiteral("Esporta CSV"), file);
        action->trigger();
        // The name offered in the dialog comes from the list, while the path chosen is the one
        // above.
        EXPECT_EQ(QFileInfo(user.suggestedName()).fileName(),
                  QString::fromUtf8(c.listName) + QStringLiteral(".csv"));

        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // The file opens with the three bytes of the UTF-8 byte order mark, which are skipped
        // before decoding.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        // Every line ends with a line break, the last one included, so splitting leaves one empty
        // piece at the end. Taking it off here keeps the count of lines right further down.
        ASSERT_EQ(lines.takeLast(), QString());
        // the header: the captions of the columns on screen, left to right
        QStringList captions;
        const QHeaderView* header = grid.horizontalHeader();
        // Walks the columns by their place on screen and maps each to its index in the model,
        // because a moved column keeps its logical index. Hidden ones are left out.
        for (int visual = 0; visual < header->count(); ++visual)
            if (const int logical = header->logicalIndex(visual); !header->isSectionHidden(logical))
                captions << grid.model()->headerData(logical, Qt::Horizontal).toString();
        // The line builder ends its result with a carriage return and line feed, which the split
        // has already removed from the lines of the file, so two characters are cut here.
        EXPECT_EQ(lines.value(0), ui::csv::line(captions).chopped(2));
        int rows = 0;
        // Adds one for each visible row; the header line then accounts for the extra one. Ten rows
        // with two hidden would have to give nine lines.
        for (int row = 0; row < grid.model()->rowCount(); ++row) rows += !grid.isRowHidden(row);
        EXPECT_EQ(lines.size(), rows + 1);
        EXPECT_TRUE(lines.join(u'\n').contains(QString::fromUtf8(c.shown)))
            << lines.join(u'\n').toStdString();
        // The window itself is destroyed at the end of this turn, when the object that owns it
        // goes out of scope.
        opened.window->close();
    }
}

// Hidden columns stay out: the score window hides what the competition does not use.
TEST_F(CsvExportWindowsTest, TheScoreListLeavesOutTheColumnsTheCompetitionDoesNotUse) {
    TPiazzolaForm form(data, random, 1, 1, nullptr, &user);
    // Six captions, in order: the columns a competition of this kind does not use must be absent
    // from the text taken from the grid.
    EXPECT_EQ(ui::gridText(*form.RxDBGrid1).header,
              (QStringList{QStringLiteral("Tessera"), QStringLiteral("Arciere"),
                           QStringLiteral("Cl.-Cat."), QStringLiteral("Punti"),
                           QStringLiteral("Spot"), QStringLiteral("Super")}));
}

}  // namespace
