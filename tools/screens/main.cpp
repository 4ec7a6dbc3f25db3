// trivola-screens OUTDIR: opens each window built so far on a throw-away database and saves a
// picture of it, so that what a user sees can be looked at without a display.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include "CreateDatabase.h"
#include "competition/CopiaGaraForm.h"
#include "competition/EntrantsList.h"
#include "competition/IscrittoForm.h"
#include "competition/PrenotForm.h"
#include "competition/ZGareForm.h"
#include "core/BackupProgress.h"
#include "core/BackupRestore.h"
#include "core/ButtonFrame.h"
#include "core/Data.h"
#include "core/MainForm.h"
#include "core/MessageForm.h"
#include "core/ProgressForm.h"
#include "core/WelcomeForm.h"
#include "federation/ImportForm.h"
#include "platform/db/Query.h"
#include "platform/report/DesignCanvas.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/Output.h"
#include "platform/report/PreviewWindow.h"
#include "platform/ui/QtPrompter.h"
#include "registers/ArciereForm.h"
#include "registers/ClassiCategForm.h"
#include "registers/CompagniaForm.h"
#include "registers/TipiGaraForm.h"
#include "registers/ZArcieriForm.h"
#include "registers/ZCompagnieForm.h"
#include "reports/Reports.h"
#include "scoring/ButtAssignment.h"
#include "scoring/ButtPhones.h"
#include "scoring/PiazzolaForm.h"
#include "scoring/Ranking.h"
#include "scoring/RisultatiForm.h"
#include "shell/GaraForm.h"
#include "shell/ImpostazioniForm.h"

namespace {

// Yes to every question of the assignment the pictures are made from.
class AnswerYes : public ui::Prompter {
  public:
    // Returns Yes without looking at which buttons were offered or which one was the default, so a
    // call made with this prompter is answered in code and cannot wait for a click.
    ui::Button ask(const QString&, const QString&, ui::Icon, ui::Buttons, ui::Button) override {
        return ui::Button::Yes;
    }
    void show(const QString&, const QString&, ui::Icon) override {}
    // The three file pickers return a null QString and open no dialog. A step that needs a real
    // path therefore can't get it from this prompter; the blocks below pass their paths in
    // directly.
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString openImage(const QString&) override { return {}; }
    void remind(const QStringList&) override {}
};

// Takes the picture in a fixed order. The widget is shown, pending events are run so that layout
// and first paint have happened, and then grab() renders it into a pixmap stored as name.png under
// dir. Grabbing before the events ran could catch a window that had not been laid out. The widget
// stays shown and still belongs to the caller, so the same window can be saved again under another
// name.
void save(QWidget* w, const QString& dir, const QString& name) {
    w->show();
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The window with its grid's context menu open on a row, as a right click shows it; a popup is
// a window of its own, so it is painted over the window's picture where it opened.
void saveWithMenu(QWidget* w, QTableView* grid, const QString& dir, const QString& name) {
    // The window must be on screen and laid out before the cell is looked up, because visualRect()
    // and mapTo() both work from the current geometry.
    w->show();
    QApplication::processEvents();
    QMenu menu;
    // The menu borrows the grid's own actions. addActions() does not take ownership, so they
    // outlive this local menu.
    menu.addActions(grid->actions());
    // Index (1, 1) is the second row and second column, so the model needs at least two of each.
    // The archers' list it is called with has four rows by then.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    // visualRect() answers in the coordinates of the viewport, not of the table or the window, so
    // the centre is mapped from the viewport. The same point then serves twice: in global
    // coordinates to open the menu, and in window coordinates to paint it.
    const QPoint at = grid->viewport()->mapTo(w, cell.center());
    menu.popup(w->mapToGlobal(at));
    QApplication::processEvents();
    QPixmap picture = w->grab();
    QPainter painter(&picture);
    painter.drawPixmap(at, menu.grab());
    // Ends the painting explicitly, since the pixmap is saved while the painter object is still in
    // scope.
    painter.end();
    picture.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come before QApplication is constructed, because Qt picks its platform plugin
    // there and setting the variable later would have no effect. A value already in the
    // environment is kept, so the windows can still be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without an argument the pictures go to "screens" under the current directory. mkpath() also
    // creates missing parent folders and accepts a folder that already exists.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(out);

    // The temporary folder holds the database and the settings files given to the forms, and is
    // removed when this object is destroyed. It is declared before the data module and the main
    // window because locals are destroyed in reverse order: the window goes first, then the data,
    // then the folder beneath them.
    QTemporaryDir tmp;
    const QString dbPath = tmp.filePath(QStringLiteral("DB_TRIVOLA.FDB"));
    createdb::createDatabase(dbPath);
    TData data(dbPath);
    data.DataModuleCreate();

    auto* splash = new TWelcomeForm;
    save(splash, out, QStringLiteral("splash"));
    // The same form is photographed twice, first as constructed and then after showAsAbout(), so
    // the second picture depends on this call coming between the two saves.
    splash->showAsAbout();
    save(splash, out, QStringLiteral("about"));
    splash->close();

    // This window lives until the end of the program: the backup menu, the file dialog and the
    // progress window near the end use it again. It is given a pointer to data, which must outlive
    // it; the order of declaration ensures that.
    TMainForm main(tmp.path());
    main.setData(&data);
    save(&main, out, QStringLiteral("main"));

    // No pointer is kept, because the picture that follows is of the main window, whose mdiArea is
    // handed to the form as its last argument.
    new TMessageForm(&main,
                     {QStringLiteral("Piazzola 3: manca il caposquadra"),
                      QStringLiteral("Piazzola 7: 7 arcieri (massimo 6)")},
                     true, false, main.mdiArea);
    save(&main, out, QStringLiteral("main-reminder"));

    // Made without a parent, and with the two flags the other way round from the reminder above.
    // The picture is of the form itself this time, so the pointer is kept for saving and closing
    // it.
    auto* question = new TMessageForm(
        nullptr, {QStringLiteral("Arciere 1234 senza classe"), QStringLiteral("CONTINUARE?")},
        false, true);
    save(question, out, QStringLiteral("message-question"));
    question->close();

    {
        // a refusal by the engine: the Italian sentence, its English behind "Dettagli…" (opened)
        QTimer::singleShot(0, [&] {
            // The zero timer is queued before the message box exists and fires from the event loop
            // that runs while the box is open. That is how code can photograph a modal box while
            // showWithDetails() below has not yet returned. If the active modal widget is not a
            // QMessageBox, the lambda leaves without a picture.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // QMessageBox gives its details button the ActionRole, so the button is found by role
            // and not by its translated caption. Clicking it unfolds the text.
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole) b->click();
            // Unfolding the details changes the size of the box, so the events are run before the
            // picture is taken.
            QApplication::processEvents();
            save(box, out, QStringLiteral("error-details"));
            // Closes the box so that its event loop ends and main() can go on. Without this the
            // program would wait for a click nobody can give.
            box->accept();
        });
        ui::QtPrompter(nullptr).showWithDetails(
            QString::fromUtf8("Nulla è stato spostato: I dati sono in modifica in un'altra "
                              "finestra o su un altro computer: salvare o annullare le modifiche "
                              "là e riprovare."),
            QStringLiteral("Tabellone piazzole"), ui::Icon::Error,
            QStringLiteral("deadlock\nupdate conflicts with concurrent update\nconcurrent "
                           "transaction number is 789"));
    }

    TProgressForm progress(nullptr, 201);
    // One step is taken first, so that the picture shows the form after an advance and not as it
    // was constructed.
    progress.Advance();
    save(&progress, out, QStringLiteral("progress"));

    QDialog record;
    record.setWindowTitle(QStringLiteral("Tipi di Gara"));
    auto* frame = new TButtonFrame(&record);
    auto* layout = new QVBoxLayout(&record);
    // The stretch is added before the frame and takes up the spare height, which keeps the button
    // frame at the bottom edge of the 120-pixel dialog.
    layout->addStretch();
    layout->addWidget(frame);
    frame->setDataset(&data.tbTipiGara);
    record.resize(640, 120);
    save(&record, out, QStringLiteral("button-frame"));

    // a few companies and archers, so that the registers show rows
    {
        // These rows feed most of what follows: the registers show them, the first competition
        // refers to them by company code and card number, and later blocks reuse the three
        // companies. Changing a code or a card here means changing it there too.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query company(tr,
                          QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, CO_CITTA, "
                                         "CO_CORSI, CO_MODIF) values (:S, :D, :C, 0, 0)"));
        // The texts hold accented letters as UTF-8 bytes, hence fromUtf8() when they are bound;
        // fromLatin1() would turn each accented letter into two wrong characters.
        const char* const companies[][3] = {{"07ARCO", "Arcieri dell'Arco", "Forlì"},
                                            {"03TSZF", "Compagnia del Tasso", "Lucca"},
                                            {"06ORZF", "Arcieri dell'Orso", "Città di Castello"}};
        for (const auto& c : companies) {
            company.setParam(QStringLiteral("S"), QString::fromUtf8(c[0]));
            company.setParam(QStringLiteral("D"), QString::fromUtf8(c[1]));
            company.setParam(QStringLiteral("C"), QString::fromUtf8(c[2]));
            company.exec();
        }
        // The companies are inserted first because AR_COMPAGNIA holds one of their codes. Two of
        // the four archers share 07ARCO, and the other two companies have one each.
        db::Query archer(tr,
                         QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                        "AR_COMPAGNIA, AR_LASTCLA, AR_CS, AR_INSERT, AR_UPDATED) "
                                        "values (:T, :C, :N, :S, :K, :CS, 0, 1)"));
        const char* const archers[][4] = {{"D'ANGELO", "NICOLÒ", "07ARCO", "CAM"},
                                          {"ROSSI", "GIULIA", "03TSZF", "CAF"},
                                          {"BIANCHI", "LUCA", "06ORZF", "SCM"},
                                          {"FERRARI", "JOSÉ", "07ARCO", "SEM"}};
        // The counter is raised before each use, so the cards run from 24287 to 24290. The first
        // of them, 24287, is the one opened in the archer form and entered in competition 1
        // further down.
        int card = 24286;
        for (const auto& a : archers) {
            archer.setParam(QStringLiteral("T"), ++card);
            archer.setParam(QStringLiteral("C"), QString::fromUtf8(a[0]));
            archer.setParam(QStringLiteral("N"), QString::fromUtf8(a[1]));
            archer.setParam(QStringLiteral("S"), QString::fromUtf8(a[2]));
            archer.setParam(QStringLiteral("K"), QString::fromUtf8(a[3]));
            // Alternates the flag by the parity of the card: 24287 and 24289 get 1, 24288 and
            // 24290 get 0, so the list shows both values.
            archer.setParam(QStringLiteral("CS"), card % 2);
            archer.exec();
        }
    }
    // The settings file lies in the temporary folder, so the pictures do not depend on window
    // settings saved by the real program. The list of companies is given the same path.
    const QString ini = tmp.filePath(QStringLiteral("WinSetup/ZArcieriForm.ini"));
    {
        TZArcieriForm list(data, nullptr, ini);
        save(&list, out, QStringLiteral("archers-list"));
        // Uses the list already saved above, with the same rows, so the two pictures differ by the
        // menu alone.
        saveWithMenu(&list, list.DBGrid1, out, QStringLiteral("archers-list-csv"));
    }
    {
        TArciereForm archer(data, 24287, false);
        save(&archer, out, QStringLiteral("archer"));
    }
    {
        TZCompagnieForm list(data, nullptr, ini);
        save(&list, out, QStringLiteral("companies-list"));
    }
    {
        // Opened by the code of the first company inserted above. The form is on the heap here and
        // deleted by hand once its picture is saved.
        auto* company = new TCompagniaForm(data, false, QStringLiteral("07ARCO"));
        save(company, out, QStringLiteral("company"));
        delete company;
    }
    {
        TTipiGaraForm types(data);
        save(&types, out, QStringLiteral("competition-types"));
        TClassiCategForm classes(data, TClassiCategForm::Kind::Classi);
        save(&classes, out, QStringLiteral("classes"));
        TImpostazioniForm settings(data);
        save(&settings, out, QStringLiteral("settings"));
    }

    {
        // The fixed numbers agree with one another: 28 butts of at most 6 archers give the 168
        // places. Only the identifier, name, date, place and concluded flag change from row to
        // row.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query race(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_LUOGO, "
                                          "GA_TERMINATA, GA_TIPO, GA_NUMPIAZZ, GA_POSTI, "
                                          "GA_NUMMAX, GA_NUMMIN, GA_NOTE, GA_USAFRECCE, "
                                          "GA_USA_SPEC_1, GA_USA_SPEC_2) values (:I, :D, :DT, "
                                          ":L, :T, 1, 28, 168, 6, 4, 'Ritrovo alle 8:00', 1, "
                                          "0, 0)"));
        const struct {
            const char* name;
            QDate date;
            const char* place;
            int concluded;
        } races[] = {{"Trofeo del Tasso", QDate(2026, 9, 20), "Lucca", 0},
                     {"Battuta dell'Orso", QDate(2026, 4, 12), "Città di Castello", 1},
                     {"Gara sociale", QDate(2025, 10, 5), "Forlì", 1}};
        // Raised before use, so the competitions are numbered 1 to 3. Number 1 is the one not
        // concluded, and the entry, the reservations and the first competition windows below refer
        // to it.
        int id = 0;
        for (const auto& r : races) {
            race.setParam(QStringLiteral("I"), ++id);
            race.setParam(QStringLiteral("D"), QString::fromUtf8(r.name));
            race.setParam(QStringLiteral("DT"), r.date);
            race.setParam(QStringLiteral("L"), QString::fromUtf8(r.place));
            race.setParam(QStringLiteral("T"), r.concluded);
            race.exec();
        }
    }
    {
        ui::QtPrompter prompter;
        TZGareForm list(data, prompter, nullptr,
                        tmp.filePath(QStringLiteral("WinSetup/ZGareForm.ini")));
        save(&list, out, QStringLiteral("competitions-list"));
    }
    {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // One entry in competition 1 for card 24287, already placed on butt 3. The entry form
        // below is opened with that same card and competition, so this row must be written first.
        db::Query(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                     "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, "
                                     "IS_INATTESA, IS_CAPOSQ, IS_PIAZZOLA, IS_ORD) values (1, 1, "
                                     "24287, 'CAF', 'LB', 1, 1, 0, 0, 3, 4711)"))
            .exec();
    }
    {
        // A fixed seed, here and in the blocks below, so that the numbers drawn repeat from one
        // run to the next and pictures can be compared.
        competition::SeededRandom random(1);
        TIscrittoForm entry(data, random, nullptr, false, 24287, 1);
        save(&entry, out, QStringLiteral("entry"));
    }
    {
        auto* race = new TGaraForm(data, 1);
        save(race, out, QStringLiteral("competition"));
        // Changes the page of the window already open, so both pictures come from one instance.
        // save() runs the events again, which lets the new page be laid out before it is grabbed.
        race->PageControl1->setCurrentIndex(TGaraForm::Iscritti);
        save(race, out, QStringLiteral("competition-entrants"));
        delete race;
    }
    {
        // Three reservations for competition 1: 40 and 24 places granted, and 12 on the waiting
        // list, so the page shows both states.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query reservation(tr, QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, "
                                                 "PR_SIGLA, PR_QTA, PR_INATTESA, PR_PRIORITA) "
                                                 "values (:I, 1, :S, :Q, :W, :P)"));
        const struct {
            const char* company;
            int places;
            int waiting;
        } reservations[] = {{"07ARCO", 40, 0}, {"03TSZF", 24, 0}, {"06ORZF", 12, 1}};
        int id = 0;
        for (const auto& r : reservations) {
            ++id;
            reservation.setParam(QStringLiteral("I"), id);
            reservation.setParam(QStringLiteral("S"), QString::fromUtf8(r.company));
            reservation.setParam(QStringLiteral("Q"), r.places);
            reservation.setParam(QStringLiteral("W"), r.waiting);
            // The identifier doubles as the priority, so the three reservations rank in the order
            // they are inserted.
            reservation.setParam(QStringLiteral("P"), id);
            reservation.exec();
        }
    }
    {
        // A new window is opened now that the reservations are written, as the one used for the
        // earlier pictures was deleted before they existed.
        auto* race = new TGaraForm(data, 1);
        race->PageControl1->setCurrentIndex(TGaraForm::Prenotazioni);
        save(race, out, QStringLiteral("competition-reservations"));
        delete race;
    }
    {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // The last two numbers match the competition and the second reservation above, the one of
        // 24 places for 03TSZF.
        TPrenotForm reservation(data, tr, 1, 2);
        save(&reservation, out, QStringLiteral("reservation"));
    }

    {
        // a day on the field: 22 archers over 4 butts, placed by the assignment itself
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // Competition 4 is used again by the prints, the score forms, the phones and the
        // printouts, and its entries are copied into competition 60. With at most 6 archers on
        // each of its 4 butts there is room for 24, enough for the 22 inserted here.
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, "
                                     "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2) values (4, 'Trofeo del "
                                     "Cinghiale', '2026-10-11', 1, 4, 40, 6, 4, 0, 0, 0)"))
            .exec();
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                            "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, :C, :N, "
                                            ":S, :CS, 0)"));
        db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                           "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, "
                                           "IS_INATTESA, IS_ASSENTE, IS_CAPOSQ, IS_PIAZZOLA, "
                                           "IS_AGGREGATO, IS_ORD) values (:I, 4, :T, :K, :A, 1, "
                                           ":CO, :W, :AB, 0, -1, :H, 0)"));
        const char* const surnames[] = {
            "ESPOSITO", "ROMANO",  "COLOMBO", "RICCI",   "MARINO",   "GRECO", "BRUNO",    "GALLO",
            "CONTI",    "DE LUCA", "MANCINI", "COSTA",   "GIORDANO", "RIZZO", "LOMBARDI", "MORETTI",
            "BARBIERI", "FONTANA", "SANTORO", "MARIANI", "RINALDI",  "CARUSO"};
        const char* const classes[] = {"SEM", "SEF", "CAM", "CUM", "SCF", "SEM"};
        const char* const categories[] = {"AS", "LB", "RI", "AN", "CO"};
        const char* const companies[] = {"07ARCO", "03TSZF", "06ORZF"};
        for (int i = 0; i < 22; ++i) {
            // Cards run from 30001 to 30022 and entries from 100 to 121. Later blocks name some of
            // them directly: cards 30005 and 30009 get long surnames, and the entries below 116
            // are copied, so these bases cannot move alone.
            const int card = 30001 + i;
            archer.setParam(QStringLiteral("T"), card);
            archer.setParam(QStringLiteral("C"), QString::fromLatin1(surnames[i]));
            archer.setParam(QStringLiteral("N"), QStringLiteral("MARCO"));
            archer.setParam(QStringLiteral("S"), QString::fromLatin1(companies[i % 3]));
            archer.setParam(QStringLiteral("CS"), i % 5 == 0 ? 1 : 0);
            archer.exec();
            entry.setParam(QStringLiteral("I"), 100 + i);
            entry.setParam(QStringLiteral("T"), card);
            // The lists have different lengths, 6 classes, 5 categories and 3 companies, so the
            // remainders drift apart and the archers get varied combinations.
            entry.setParam(QStringLiteral("K"), QString::fromLatin1(classes[i % 6]));
            entry.setParam(QStringLiteral("A"), QString::fromLatin1(categories[i % 5]));
            // One archer each for the special cases: index 7 is not confirmed, index 21 waits for
            // a place and index 13 is absent.
            entry.setParam(QStringLiteral("CO"), i == 7 ? 0 : 1);
            entry.setParam(QStringLiteral("W"), i == 21 ? 1 : 0);
            entry.setParam(QStringLiteral("AB"), i == 13 ? 1 : 0);
            // Indexes 2 and 3, cards 30003 and 30004, are tied to card 30002, which is index 1,
            // making a group of three. The others bind an empty QVariant, which stores NULL and
            // not a card number of 0.
            entry.setParam(QStringLiteral("H"), i == 2 || i == 3 ? QVariant(30002) : QVariant());
            entry.exec();
        }
        // The transaction object goes on being used after this commit: the list, the assignment
        // and the updates below all work through it.
        tr.commit();
        AnswerYes yes;
        competition::SeededRandom random(5);
        competition::EntrantsList list(data, tr, yes);
        // The filter comes before the assignment, since run() is handed the list's own table of
        // entrants and that must already be narrowed to competition 4.
        list.ApplyEntrantsFilter(4, {});
        scoring::ButtAssignment(data, tr, yes, random).run(4, list.tbIscritti, 6, 2);
        // Scores are made for the confirmed archers of butt 2 alone, and so have to wait for the
        // assignment: until then every entry has butt -1 and the update would match none. With
        // identifiers from 100 to 121 the points fall between 280 and 301; entry 104 gets 284.
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_PUNTI = 180 + IS_ID, IS_SPOT = 4, "
                                     "IS_SUPER = 1, IS_BERSAGLI = 0 where IS_IDGARA = 4 and "
                                     "IS_PIAZZOLA = 2 and IS_CONFERMATO = 1"))
            .exec();
        // a ranking prepared, then a score corrected: the butts page says the ranking is stale
        db::Query(tr, QStringLiteral("insert into CLASSIFICHE (CF_GARA, CF_PREPARATA) values (4, "
                                     "gen_id(GEN_CLASSIFICA, 1))"))
            .exec();
        // Must stay after the insert of the ranking. In the other order the correction would
        // already be there when the ranking is prepared, and the page would have no stale ranking
        // to show. Entry 104, if on butt 2, goes from 284 to 285.
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_PUNTI = IS_PUNTI + 1 where IS_IDGARA "
                                     "= 4 and IS_PIAZZOLA = 2 and IS_CONFERMATO = 1"))
            .exec();
        // Committed before the block ends, because the competition window in the next block is
        // built from data and has no access to this transaction.
        tr.commit();
    }
    {
        auto* race = new TGaraForm(data, 4);
        race->PageControl1->setCurrentIndex(TGaraForm::Piazzole);
        save(race, out, QStringLiteral("competition-butts"));
        delete race;
    }
    {
        // the butt board of a big day: 60 butts of 5 to 8 archers from 24 companies, placed by
        // the assignment, seen on a 1366x768 laptop
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // The sizes agree: 60 butts of at most 8 make the 480 places. The 430 archers average a
        // little over 7 per butt, between the minimum of 5 and the maximum of 8.
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, "
                                     "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2) values (6, 'Campionato "
                                     "regionale', '2026-11-08', 1, 60, 480, 8, 5, 0, 0, 0)"))
            .exec();
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                            "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, :C, :N, "
                                            ":S, :CS, 0)"));
        db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                           "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, "
                                           "IS_INATTESA, IS_ASSENTE, IS_CAPOSQ, IS_PIAZZOLA, "
                                           "IS_AGGREGATO, IS_ORD) values (:I, 6, :T, :K, :A, 1, "
                                           ":CO, 0, :AB, 0, -1, NULL, :O)"));
        const char* const surnames[] = {
            "ESPOSITO", "ROMANO",  "COLOMBO",  "RICCI",   "MARINO",     "GRECO",
            "BRUNO",    "GALLO",   "CONTI",    "DE LUCA", "MANCINI",    "COSTA",
            "GIORDANO", "RIZZO",   "LOMBARDI", "MORETTI", "BARBIERI",   "FONTANA",
            "SANTORO",  "MARIANI", "RINALDI",  "CARUSO",  "FERRARA",    "GALLI",
            "MARTINI",  "LEONE",   "LONGO",    "GENTILE", "MARTINELLI", "VITALE"};
        const char* const names[] = {"MARCO",  "GIULIA", "LUCA",    "ANNA",   "PAOLO", "SARA",
                                     "ANDREA", "ELENA",  "STEFANO", "CHIARA", "DAVIDE"};
        const char* const classes[] = {"SEM", "SEF", "CAM", "CUM", "SCF", "SEM", "VEM"};
        const char* const categories[] = {"AS", "LB", "RI", "AN", "CO", "IS", "HU"};
        for (int i = 0; i < 430; ++i) {
            const int card = 40001 + i;
            archer.setParam(QStringLiteral("T"), card);
            // Surnames repeat every 30 archers and names every 11. As these have no common factor,
            // a full name comes back only after 330 archers: index 330 is named like index 0 but
            // has its own card.
            archer.setParam(QStringLiteral("C"), QString::fromLatin1(surnames[i % 30]));
            archer.setParam(QStringLiteral("N"), QString::fromLatin1(names[i % 11]));
            // The remainder gives 24 codes, from 10ARC to 33ARC, each shared by 17 or 18 of the
            // 430 archers.
            archer.setParam(QStringLiteral("S"), QStringLiteral("%1ARC").arg(i % 24 + 10));
            archer.setParam(QStringLiteral("CS"), i % 4 == 0 ? 1 : 0);
            archer.exec();
            entry.setParam(QStringLiteral("I"), 1000 + i);
            entry.setParam(QStringLiteral("T"), card);
            // Class and category use the same remainder, so they stay paired: index 0 is SEM with
            // AS, index 1 SEF with LB. That gives seven fixed pairs and not 49 combinations.
            entry.setParam(QStringLiteral("K"), QString::fromLatin1(classes[i % 7]));
            entry.setParam(QStringLiteral("A"), QString::fromLatin1(categories[i % 7]));
            // Leaves 12 archers unconfirmed, at indexes 5, 42 and so on up to 412. The next line
            // marks 8 absent, from 7 to 378 in steps of 53. No index falls in both series.
            entry.setParam(QStringLiteral("CO"), i % 37 == 5 ? 0 : 1);
            entry.setParam(QStringLiteral("AB"), i % 53 == 7 ? 1 : 0);
            // Scatters the order numbers so that they do not follow the cards: indexes 0 to 3 give
            // 0, 7919, 5838 and 3757. 7919 shares no factor with 10000, so the 430 values are all
            // different, and the largest product, about 3.4 million, fits an int.
            entry.setParam(QStringLiteral("O"), (i * 7919) % 10000);
            entry.exec();
        }
        tr.commit();
        AnswerYes yes;
        competition::SeededRandom random(9);
        competition::EntrantsList list(data, tr, yes);
        // Narrows the list to competition 6 before its table goes to the assignment, as for
        // competition 4 above.
        list.ApplyEntrantsFilter(6, {});
        scoring::ButtAssignment(data, tr, yes, random).run(6, list.tbIscritti, 7, 2);
        tr.commit();
        // what the board has to show besides: a captain with a long double surname heading a
        // pair on butt 1, a butt left without its captain and one with a third marker
        for (const char* sql :
             {"update ARCIERI set AR_COGNOME = 'DELLA GHERARDESCA', AR_NOME = 'GUENDALINA' "
              "where AR_TESSERA = (select min(IS_TESSERA) from ISCRITTI where IS_IDGARA = 6 and "
              "IS_PIAZZOLA = 1 and IS_CAPOSQ = 2)",
              "update ISCRITTI set IS_AGGREGATO = (select min(IS_TESSERA) from ISCRITTI where "
              "IS_IDGARA = 6 and IS_PIAZZOLA = 1 and IS_CAPOSQ = 2) where IS_IDGARA = 6 and "
              "IS_TESSERA = (select max(IS_TESSERA) from ISCRITTI where IS_IDGARA = 6 and "
              "IS_PIAZZOLA = 1 and IS_CAPOSQ = 0)",
              "update ISCRITTI set IS_CAPOSQ = 0 where IS_IDGARA = 6 and IS_PIAZZOLA = 3 and "
              "IS_CAPOSQ = 2",
              "update ISCRITTI set IS_CAPOSQ = 1 where IS_IDGARA = 6 and IS_TESSERA = (select "
              "max(IS_TESSERA) from ISCRITTI where IS_IDGARA = 6 and IS_PIAZZOLA = 5 and "
              "IS_CAPOSQ = 0)"})
            db::Query(tr, QString::fromLatin1(sql)).exec();
        // The statements above find their archers by butt and captain mark, so they can run only
        // after the assignment has filled both. The first two pick the same person, the lowest
        // card with mark 2 on butt 1: one renames that archer, the other ties the highest unmarked
        // card of the butt to them.
        tr.commit();
        auto* race = new TGaraForm(data, 6);
        // Full laptop width, with 68 of its 768 pixels of height left over.
        race->resize(1366, 700);
        race->PageControl1->setCurrentIndex(TGaraForm::Tabellone);
        save(race, out, QStringLiteral("butt-board"));
        delete race;
    }
    {
        // The form is given the name and date to copy from and no database. The entrants' box is
        // ticked by code so that the picture shows it checked.
        TCopiaGaraForm copy(QStringLiteral("Trofeo del Cinghiale"), QDate(2026, 10, 11));
        copy.cbIscritti->setChecked(true);
        save(&copy, out, QStringLiteral("copy-competition"));
    }
    {
        auto* race = new TGaraForm(data, 4);
        race->PageControl1->setCurrentIndex(TGaraForm::Stampe);
        save(race, out, QStringLiteral("competition-prints"));
        delete race;
    }
    {
        AnswerYes yes;
        // TRIVOLA_SOURCE_DIR is a string literal set by the build, joined to the path at compile
        // time. The templates are thus read from the source tree whatever the current directory
        // is.
        reports::Reports printing(data, QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports"));
        report::PreviewWindow preview(printing.PrintButtReport(4, 1), yes);
        preview.setWindowState(Qt::WindowNoState);  // a picture of a usual size
        // Comes after the window state is reset, since a maximized window would not keep the size
        // asked for.
        preview.resize(1000, 760);
        preview.show();
        // Called once the window is shown at its final size, so the page is fitted to the width
        // that ends up in the picture. The show() inside save() then changes nothing.
        preview.fitWidth();
        save(&preview, out, QStringLiteral("preview"));
    }
    {
        AnswerYes yes;
        // The designer is given both paths: the shipped template and a copy of it in the temporary
        // folder. The copy is the file it edits, so the source tree is left alone.
        const QString shipped =
            QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports/BusteScore.rep");
        const QString file = tmp.filePath(QStringLiteral("BusteScore.rep"));
        QFile::copy(shipped, file);
        reports::Reports printing(data, tmp.path());
        // The designer receives a reference to the data held by this job. The job is therefore
        // kept in a named variable declared before the designer, which makes it outlive the
        // window.
        reports::ReportJob names = printing.buttReportJob(0, 3);
        report::DesignerWindow designer(file, shipped, *names.data, yes);
        designer.resize(1200, 760);
        designer.show();
        // Lets the window be laid out first, because the click position below is computed from
        // where the canvas has ended up.
        QApplication::processEvents();
        // the archer's name selected, as after a click on it
        report::DesignCanvas* canvas = designer.canvas();
        // Aims at the middle of the object, taken from the template in the editor and converted to
        // pixels by the canvas, so the click still lands on it if the object is moved or resized.
        // It does depend on the indexes: another template or a new band could put something else
        // at {2, 2}.
        const QPointF at = canvas->toPixels(2, designer.editor().object({2, 2}).geometry.center());
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The button that changed is the left one in both events, but the buttons held differ:
            // left during the press and none at the release, because Qt reports the state after
            // the event.
            QMouseEvent click(type, at, canvas->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(canvas, &click);
        }
        save(&designer, out, QStringLiteral("designer"));
    }
    {
        competition::SeededRandom random(1);
        // Must be taken before the next block, which marks this same butt as sent by phone. Opened
        // with the same arguments, the form then gives the second picture to compare with this
        // one.
        TPiazzolaForm scores(data, random, 4, 2);
        save(&scores, out, QStringLiteral("scores"));
    }
    {
        // butt 2 sent by its group's phone, waiting for the desk: the score window's mark, and
        // the competition window's page of the phones with the service started on this PC
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        scoring::ButtPhones::Passcodes(tr, 4);
        scoring::ButtPhones::MarkFromPhone(tr, 4, 2);
        // Confirms butt 1 while butt 2 stays marked from the phone, so the page has one butt in
        // each state.
        scoring::ButtPhones::Confirm(tr, 4, 1);
        for (const char* card : {"1001", "1002", "1003"})
            scoring::ButtPhones::Log(tr, 4,
                                     scoring::PhoneLogLine{{}, 2, QByteArray(card).toLongLong(),
                                                           QStringLiteral("192.168.1.57"),
                                                           QStringLiteral("salvato"),
                                                           QStringLiteral("-/-/-/-/-/-"),
                                                           QStringLiteral("281/15/4/-/-/-")});
        // A refused attempt: the butt and the card are 0 and the last two texts are empty, unlike
        // the three saved lines above, which carry a butt, a card and both texts.
        scoring::ButtPhones::Log(tr, 4,
                                 scoring::PhoneLogLine{{}, 0, 0, QStringLiteral("192.168.1.80"),
                                                       QStringLiteral("codice errato"), {}, {}});
        // The marks and the log are committed before the forms below are built, because they are
        // given data and not this transaction.
        tr.commit();
        competition::SeededRandom random(1);
        TPiazzolaForm scores(data, random, 4, 2);
        save(&scores, out, QStringLiteral("scores-phone"));
        auto* race = new TGaraForm(data, 4);
        race->resize(1100, 700);
        race->PageControl1->setCurrentIndex(TGaraForm::Telefoni);
        // Picks the last address in the box. For an empty box the index would be -1, which Qt
        // takes as no selection.
        race->phones->cbIndirizzo->setCurrentIndex(race->phones->cbIndirizzo->count() - 1);
        // Derives the port from the process number so that two runs at the same time seldom ask
        // for the same one. The result lies between 20000 and 39999: process 54321 leaves 14321
        // and gives port 34321.
        race->phones->edPorta->setValue(20000 + static_cast<int>(QCoreApplication::applicationPid() % 20000));
        // click() emits the button's signal at once, as a user's click would, so the start has
        // been asked for before the page is photographed.
        race->phones->btnAvvia->click();
        save(race, out, QStringLiteral("competition-phones"));
        delete race;
    }

    {
        // the printouts at a real club's longest: its 49-character name, a 95-character
        // description and double surnames, on the first page of each
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // There is no where clause, so every row of the settings gets the name. It stays in the
        // database, like the new description of competition 4 and the surnames below, so these
        // changes come after the window pictures of that competition.
        db::Query club(tr, QStringLiteral("update IMPOSTAZIONI set IM_COMPAGNIA = :C"));
        club.setParam(QStringLiteral("C"),
                      QStringLiteral("Compagnia Arcieri del Tiro di Campagna Garfagnana"));
        club.exec();
        db::Query race(tr, QStringLiteral("update GARE set GA_DESCRI = :D where GA_ID = 4"));
        race.setParam(QStringLiteral("D"),
                      QString::fromUtf8("Campionato regionale di tiro di campagna 3D – prova "
                                        "unica, classifica a squadre, Pieve Fosciana"));
        race.exec();
        // The doubled apostrophe is how SQL writes one apostrophe inside a quoted text. fromUtf8()
        // is needed for the umlaut. Card 30005 is the fifth archer of competition 4.
        db::Query(tr,
                  QString::fromUtf8("update ARCIERI set AR_COGNOME = 'SCHÖNBERGER-D''ALESSANDRO', "
                                    "AR_NOME = 'PIETRO MARIA' where AR_TESSERA = 30005"))
            .exec();
        db::Query(tr, QStringLiteral("update ARCIERI set AR_COGNOME = 'DELL''ACQUA BIANCHI DE "
                                     "SANTIS' where AR_TESSERA = 30009"))
            .exec();
        // The report object below works from data, so the long names are committed before it
        // prints.
        tr.commit();
        reports::Reports printing(data, QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports"));
        // The report is taken by value, so cutting it to one page leaves the caller's copy whole.
        // resize(1) would also add a blank page to a report with none, so the picture is made
        // either way.
        const auto firstPage = [&](report::PreparedReport printout, const QString& name) {
            printout.pages.resize(1);
            report::writePageImages(printout, QDir(out).filePath(name + QStringLiteral(".png")),
                                    90);
        };
        firstPage(printing.PrintButtReport(4, 1), QStringLiteral("printout-butts"));
        // the envelopes and labels as printed from the page "Stampe" while the service runs
        reports::issueMissingPasscodes(data, 4);
        // Set after the butts printout and before the envelopes and labels, so the address is
        // there for these two and not for the first.
        printing.setServiceUrl(QStringLiteral("http://192.168.1.20:8080/"));
        firstPage(printing.PrintButtReport(4, 3), QStringLiteral("printout-envelope"));
        firstPage(printing.PrintButtReport(4, 4), QStringLiteral("printout-labels"));
    }

    {
        TImportForm options(nullptr, tmp.filePath(QStringLiteral("WinSetup/ImportForm.ini")));
        save(&options, out, QStringLiteral("import-options"));
    }

    {
        // the menu with the backup and the restore, and the backup's progress as it runs
        QMenu* utilities = nullptr;
        // The menu is looked up by its visible caption. If that text changes, the pointer stays
        // null and the picture is skipped without stopping the run.
        for (QAction* a : main.menuBar()->actions())
            if (a->text() == QString::fromUtf8("Utilità")) utilities = a->menu();
        if (utilities) {
            utilities->popup(main.mapToGlobal(QPoint(120, 24)));
            // Highlights the backup entry as if the mouse were on it. The picture is then of the
            // menu alone, which is a window of its own.
            utilities->setActiveAction(main.BackupDatabase);
            save(utilities, out, QStringLiteral("backup-menu"));
            // The popup is hidden again so that it does not stay open over the dialogs that
            // follow.
            utilities->hide();
        }
        {
            // the file dialog of "Backup del database…", in Italian where Qt draws its own
            const auto dialog = ui::QtPrompter::fileDialog(
                &main, core::BackupRestore::kBackupCaption,
                QStringLiteral("Copie del database (*.fbk);;Tutti i file (*)"),
                QDir(tmp.path()).filePath(QStringLiteral("DB_TRIVOLA-2026-12-15_0930.fbk")), true);
            // grab() can render only what Qt paints itself. A dialog of the desktop would lie
            // outside the widget and be missing from the picture.
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            dialog->resize(760, 460);
            save(dialog.get(), out, QStringLiteral("backup-dialog"));
        }
        core::BackupProgress progress(&main, core::BackupRestore::kBackupCaption);
        // No backup is run. The callback is fetched and fed one line by hand, and form() is tested
        // afterwards because it may be null. The callback is declared after the progress object
        // and is therefore destroyed before it.
        const db::Backup::Progress step = progress.callback();
        step(QStringLiteral("gbak:writing data for table ISCRITTI"));
        if (progress.form()) save(progress.form(), out, QStringLiteral("backup-progress"));
    }

    {
        // The fees of a spring competition, typed before the desk opened, and its entrants at the
        // desk: most have paid, a senior moved to the hunters after paying, one stayed at home,
        // one waits for a place.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, "
                                     "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2) values (60, 'Trofeo delle "
                                     "Apuane', '2026-04-26', 1, 20, 120, 6, 4, 0, 0, 0)"))
            .exec();
        // Creates one fee row for each class in the register, numbered by the generator, without
        // an amount. The update below then fills in eight classes, so a class missing from its
        // list keeps a row with no amount set here.
        db::Query(tr, QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE) select "
                                     "gen_id(GEN_QUOTEGARA_ID, 1), 60, CL_COD from CLASSI"))
            .exec();
        db::Query fee(tr, QStringLiteral("update QUOTEGARA set QG_QUOTA = :Q where QG_GARA = 60 "
                                         "and QG_CLASSE = :C"));
        for (const auto& [klass, amount] :
             {std::pair{"SEM", "15.00"}, std::pair{"SEF", "15.00"}, std::pair{"CAM", "12.50"},
              std::pair{"CAF", "12.50"}, std::pair{"SCM", "8.00"}, std::pair{"SCF", "8.00"},
              std::pair{"CUM", "5.00"}, std::pair{"CUF", "5.00"}}) {
            // The amounts are bound as decimal text, such as 12.50, and so do not pass through a
            // binary floating-point number on the way to the database.
            fee.setParam(QStringLiteral("Q"), QString::fromLatin1(amount));
            fee.setParam(QStringLiteral("C"), QString::fromLatin1(klass));
            fee.exec();
        }
        // the archers of the fourth competition, entered here too
        db::Query(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                     "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, "
                                     "IS_INATTESA, IS_ASSENTE, IS_CAPOSQ, IS_PIAZZOLA, IS_ORD) "
                                     "select 5000 + IS_ID, 60, IS_TESSERA, IS_CLASSE, IS_CATEG, 0, "
                                     "0, 0, 0, 0, -1, 0 from ISCRITTI where IS_IDGARA = 4 and "
                                     "IS_ID < 116"))
            .exec();
        // The copy above turned entries 100 to 115 into 5100 to 5115, all unpaid. This marks 12 of
        // the 16 as paid and leaves 5101, 5105, 5109 and 5113, whose remainder by 4 is 1.
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_PAGATO = 1 where IS_IDGARA = 60 and "
                                     "mod(IS_ID, 4) <> 1"))
            .exec();
        // Entry 5100 comes from the first archer of competition 4, a SEM, and is among the paid
        // ones. Its class had a fee of 15.00 and the new one has 12.50, so the fees page has a
        // difference of 2.50 to deal with.
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_CLASSE = 'CAM' where IS_ID = 5100"))
            .exec();
        // Entry 5103 is paid and absent at the same time.
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_ASSENTE = 1 where IS_ID = 5103"))
            .exec();
        // Entry 5113 is one of the four unpaid, so the archer waiting for a place has not paid
        // either.
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_INATTESA = 1, IS_PRIORITA = 1 where "
                                     "IS_ID = 5113"))
            .exec();
        tr.commit();
        auto* race = new TGaraForm(data, 60);
        race->PageControl1->setCurrentIndex(TGaraForm::Quote);
        save(race, out, QStringLiteral("competition-fees"));
        race->PageControl1->setCurrentIndex(TGaraForm::Iscritti);
        save(race, out, QStringLiteral("competition-entrants-fees"));
        delete race;
    }

    {
        // the results screen on a projector, half way through a day: 64 archers in six classes
        // and categories, some scores still to come, the club's logo from the settings
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        QImage logo(160, 160, QImage::Format_RGB32);
        logo.fill(Qt::white);
        {
            // The inner block ends the painter before the image is encoded below.
            QPainter paint(&logo);
            paint.setRenderHint(QPainter::Antialiasing);
            const QColor rings[] = {Qt::white, Qt::black, QColor(0x1E, 0x6F, 0xD9),
                                    QColor(0xE0, 0x20, 0x20), QColor(0xFF, 0xD7, 0x00)};
            for (int i = 0; i < 5; ++i) {
                paint.setPen(QPen(Qt::darkGray, 2));
                paint.setBrush(rings[i]);
                // The radii are 76, 61, 46, 31 and 16. Each disc covers the middle of the one
                // before, so they must be drawn from the largest to the smallest to leave rings.
                const int r = 76 - i * 15;
                paint.drawEllipse(QPoint(80, 80), r, r);
            }
        }
        QByteArray bmp;
        {
            // The buffer writes straight into bmp. Its block closes it before the bytes are bound
            // to the query.
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            logo.save(&buffer, "BMP");
        }
        db::Query settings(tr, QStringLiteral("update IMPOSTAZIONI set IM_LOGO = :L"));
        settings.setParam(QStringLiteral("L"), bmp);
        settings.exec();
        db::Query company(tr,
                          QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, CO_CORSI, "
                                         "CO_MODIF) values (:S, :D, 0, 0)"));
        const char* const more[][2] = {{"09GARF", "Arcieri della Garfagnana"},
                                       {"05LUPI", "Compagnia dei Lupi dell'Appennino"},
                                       {"02FALC", "Arcieri del Falco Pellegrino"}};
        for (const auto& c : more) {
            company.setParam(QStringLiteral("S"), QString::fromUtf8(c[0]));
            company.setParam(QStringLiteral("D"), QString::fromUtf8(c[1]));
            company.exec();
        }
        db::Query(tr, QString::fromUtf8("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, "
                                        "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, "
                                        "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (5, "
                                        "'Trofeo della Garfagnana – 3D', '2026-06-14', 1, 16, "
                                        "120, 6, 4, 0, 0, 0)"))
            .exec();
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                            "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, :C, :N, "
                                            ":S, 0, 0)"));
        db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                           "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, "
                                           "IS_INATTESA, IS_ASSENTE, IS_CAPOSQ, IS_PIAZZOLA, "
                                           "IS_ORD, IS_PUNTI, IS_SPOT, IS_SUPER) values (:I, 5, "
                                           ":T, :K, :A, 1, 1, 0, 0, 0, :P, 0, :PU, :SP, :SU)"));
        const char* const surnames[] = {
            "BERTOLUCCI", "PIERONI",  "GUIDOTTI",   "MARCHETTI", "SANTINI", "LUNARDI",
            "TOGNETTI",   "GIANNINI", "PELLEGRINI", "BONINI",    "CORSINI", "NICCOLAI",
            "DEL CARLO",  "BARSANTI", "GUIDI",      "LAZZARINI", "PACINI",  "RAFFAELLI",
            "SIMONETTI",  "VANNUCCI", "BIAGIONI",   "CECCHINI",  "DINI",    "FRANCESCONI",
            "GHILARDI",   "LENZI",    "MENCHETTI",  "NARDINI",   "ORSUCCI", "PAOLINELLI",
            "QUILICI",    "ROSELLINI"};
        const char* const men[] = {"ANDREA", "FRANCESCO", "MATTEO", "LORENZO"};
        const char* const women[] = {"CHIARA", "ELENA", "SILVIA", "MARTINA"};
        // The first three codes are the companies added just above, and the last three come from
        // the block that filled the registers.
        const char* const clubs[] = {"09GARF", "05LUPI", "02FALC", "07ARCO", "03TSZF", "06ORZF"};
        const struct {
            const char* klass;
            const char* category;
            int count;
        } groups[] = {{"SEM", "AS", 14}, {"SEF", "AS", 8}, {"SEM", "LB", 16},
                      {"SEF", "LB", 9},  {"CAM", "AS", 7}, {"SEM", "RI", 10}};
        // Counts across the groups without restarting, from 0 to 63, while i counts inside a
        // group. Cards 41001 to 41064 and entries 500 to 563 are therefore unique, and clear of
        // the ranges used by the other competitions.
        int n = 0;
        for (const auto& g : groups) {
            for (int i = 0; i < g.count; ++i, ++n) {
                const int card = 41001 + n;
                archer.setParam(QStringLiteral("T"), card);
                // The first 32 archers get one surname each: 7 and 32 share no factor, so no
                // surname is used twice. From 32 on a second surname is added to make long names:
                // for 33 the indexes are 7 and 1, giving "GIANNINI PIERONI".
                archer.setParam(
                    QStringLiteral("C"),
                    QString::fromLatin1(surnames[(n * 7) % 32]) +
                        (n >= 32 ? QStringLiteral(" ") + QString::fromLatin1(surnames[n % 32])
                                 : QString()));
                // The sex is read from the last letter of the class code, so SEF takes a name from
                // the women's list and SEM or CAM one from the men's.
                const bool woman = QByteArray(g.klass).endsWith('F');
                archer.setParam(QStringLiteral("N"),
                                QString::fromLatin1(woman ? women[n % 4] : men[n % 4]));
                archer.setParam(QStringLiteral("S"), QString::fromLatin1(clubs[n % 6]));
                archer.exec();
                entry.setParam(QStringLiteral("I"), 500 + n);
                entry.setParam(QStringLiteral("T"), card);
                entry.setParam(QStringLiteral("K"), QString::fromLatin1(g.klass));
                entry.setParam(QStringLiteral("A"), QString::fromLatin1(g.category));
                // Deals the 64 archers in turn over butts 1 to 16, four on each.
                entry.setParam(QStringLiteral("P"), 1 + n % 16);
                // the last butts have not handed in their cards yet; the fourth of each
                // group ties with the third
                const bool in = n % 16 < 13;
                // The fourth of a group reuses the number of the third, so points, spots and
                // supers all tie. In the first group n = 3 takes m = 2: 310 - 74 = 236 points, the
                // same as the archer before, where its own number would have given 199.
                const int m = i == 3 ? n - 1 : n;
                // A missing score is bound as NULL and not as 0, so that it can be told from a
                // real zero. The podium block below finds these rows by that NULL. Butts 14 to 16
                // are left out, which is 12 archers.
                const auto score = [in](int value) { return in ? QVariant(value) : QVariant(); };
                entry.setParam(QStringLiteral("PU"), score(310 - (m * 37) % 120));
                entry.setParam(QStringLiteral("SP"), score((m * 5) % 11));
                entry.setParam(QStringLiteral("SU"), score((m * 3) % 4));
                entry.exec();
            }
        }
        tr.commit();
        // The settings table is closed and opened again after the commit, so that it reads the new
        // logo and not the row it fetched before.
        data.tbImpostazioni.close();
        data.tbImpostazioni.open();
        TRisultatiForm results(data, 5);
        // The form is a local variable, so Qt must not delete it when it is closed.
        results.setAttribute(Qt::WA_DeleteOnClose, false);
        // Both timers are stopped before the form is shown, so that neither can fire while events
        // are run and change what the picture shows.
        results.tmPagina->stop();
        results.tmPoll->stop();
        results.resize(1920, 1080);
        save(&results, out, QStringLiteral("results-screen"));
    }

    {
        // the podium of the fifth competition once every card is in and the ranking prepared:
        // the company ranking's first page and the first certificate, with the club's logo
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // Fills just the 12 scores left NULL and keeps those already entered. The points fall
        // between 150 and 289: entry 513 gives 6669, which leaves 89 by 140, so 239.
        db::Query(tr, QStringLiteral("update ISCRITTI set IS_PUNTI = 150 + mod(IS_ID * 13, 140), "
                                     "IS_SPOT = mod(IS_ID, 7), IS_SUPER = mod(IS_ID, 3) where "
                                     "IS_IDGARA = 5 and IS_PUNTI is null"))
            .exec();
        QImage logo(240, 180, QImage::Format_RGB32);
        logo.fill(Qt::white);
        {
            QPainter p(&logo);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(30, 90, 160), 10));
            p.setBrush(QColor(250, 210, 60));
            p.drawEllipse(QPointF(120, 90), 80, 80);
            p.setPen(QPen(QColor(190, 30, 40), 10));
            p.drawEllipse(QPointF(120, 90), 45, 45);
            p.drawLine(QPointF(20, 160), QPointF(200, 30));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        // Replaces the logo stored for the results screen, this time as PNG instead of BMP bytes.
        db::Query setLogo(tr, QStringLiteral("update IMPOSTAZIONI set IM_LOGO = :L"));
        setLogo.setParam(QStringLiteral("L"), png);
        setLogo.exec();
        tr.commit();
        AnswerYes yes;
        // The ranking is prepared in a transaction of its own, opened after the scores are
        // committed, and is committed in turn before the reports and the results form read it.
        db::Transaction trGara(data.dbTrivola, db::TxMode::ReadCommitted);
        scoring::Ranking(trGara, yes).PrepareRanking(5);
        trGara.commit();
        reports::Reports printing(data, QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports"));
        for (const auto& [printout, name] :
             {std::pair{printing.PrintCompanyRanking(5), QStringLiteral("printout-companies")},
              std::pair{printing.PrintCertificates(5), QStringLiteral("printout-certificate")}}) {
            // The elements of a braced list are const, so the report is copied before it is cut to
            // its first page.
            report::PreparedReport first = printout;
            first.pages.resize(1);
            report::writePageImages(first, QDir(out).filePath(name + QStringLiteral(".png")), 90);
        }
        // the results screen's last page: the company ranking
        TRisultatiForm results(data, 5);
        results.setAttribute(Qt::WA_DeleteOnClose, false);
        // With this timer stopped, only the loop below turns the pages. It calls nextPage() until
        // the current page, counted from 0, is the last; with a single page it does nothing.
        results.tmPagina->stop();
        results.tmPoll->stop();
        results.resize(1920, 1080);
        results.show();
        QApplication::processEvents();
        while (results.currentPage() + 1 < results.pageCount()) results.nextPage();
        save(&results, out, QStringLiteral("results-companies"));
    }

    {
        // the desk's sheets of the spring competition, with the club's logo: the acceptance
        // sheet before the receipts, the receipts marking the rest paid, the day's takings after
        reports::Reports printing(data, QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports"));
        const auto firstPage = [&](report::PreparedReport printout, const QString& name) {
            printout.pages.resize(1);
            report::writePageImages(printout, QDir(out).filePath(name + QStringLiteral(".png")),
                                    90);
        };
        firstPage(printing.PrintAcceptance(60), QStringLiteral("printout-acceptance"));
        AnswerYes yes;
        // The order of these three sheets matters, as this call changes the payments the other two
        // show. The prompter answers Yes to whatever is asked before the receipts are issued.
        firstPage(printing.PrintNewReceipts(60, {}, yes), QStringLiteral("printout-receipt"));
        firstPage(printing.PrintTakings(60), QStringLiteral("printout-takings"));
    }

    // Prints the absolute path, so that a relative folder given on the command line can be found
    // from anywhere.
    QTextStream(stdout) << "Immagini salvate in " << QDir(out).absolutePath() << "\n";
    return 0;
}
