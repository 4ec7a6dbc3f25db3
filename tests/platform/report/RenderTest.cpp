/*
 * Tests how a prepared report leaves the program: as a PDF, as page images and in the preview
 * window. Most tests start from the three-page sample built by threePages(), hand it to the report
 * functions or to a PreviewWindow, and then check the result from outside: the files in a
 * temporary folder, the pixels of an image, the text and page data that poppler reads back, or the
 * labels and actions of the window. The window asks for file names through a FakePrompter, whose
 * queued answers must be in place before an export is started. Sizes and positions are in
 * millimetres.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

#include "platform/report/BundledFonts.h"
#include "platform/report/Output.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Render.h"

namespace {

using report::PreparedItem;
using report::PreparedPage;
using report::PreparedReport;

// Answers file questions from a queue (empty: the user gave up) and keeps the messages shown.
class FakePrompter : public ui::Prompter {
  public:
    struct Shown {
        QString text, caption;
        ui::Icon icon;
    };
    std::deque<QString> answers;
    QStringList suggested;
    std::vector<Shown> shown;

    // Agrees to whatever is asked and keeps no trace of it, so a test can check only what went
    // through show() and saveFile().
    ui::Button ask(const QString&, const QString&, ui::Icon, ui::Buttons, ui::Button) override {
        return ui::Button::Ok;
    }
    void show(const QString& text, const QString& caption, ui::Icon icon) override {
        shown.push_back({text, caption, icon});
    }
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString& suggestedName) override {
        // The suggestion is recorded before the answer is looked up, so a question the user gives
        // up on is still counted in suggested.
        suggested << suggestedName;
        // With no answer left the result is a null string, the same as a queued QString(): both
        // stand for a cancelled dialog.
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString openImage(const QString&) override { return {}; }
};

// The kind is left at PreparedItem's default, and the tests rely on that default being drawn as
// text.
PreparedItem text(const QRectF& rect, const QString& text) {
    PreparedItem item;
    item.rect = rect;
    item.text = text;
    item.font.size = 12;
    return item;
}

// Without a fill argument the colour is an invalid QColor, which is what the lines and the picture
// pass on. A lineWidth of 0 means no outline around a rectangle, as the page image test checks.
PreparedItem shape(PreparedItem::Kind kind, const QRectF& rect, const QColor& color,
                   double lineWidth, const QColor& fill = {}) {
    PreparedItem item;
    item.kind = kind;
    item.rect = rect;
    item.color = color;
    item.lineWidth = lineWidth;
    item.fill = fill;
    return item;
}

// Three pages, the second one landscape, with accents the PDF must keep as text.
PreparedReport threePages() {
    PreparedReport report;
    // The name matters to the tests: it must come back as the PDF's title and as the stem of the
    // file names the preview suggests.
    report.name = QStringLiteral("Classifica");
    // The first and third pages keep PreparedPage's default size, which the size test expects to
    // be A4 portrait; only the second sets its own.
    PreparedPage first;
    first.items = {text({20, 20, 100, 10}, QStringLiteral("Pagina 1 di 3")),
                   text({20, 40, 100, 10}, QStringLiteral("Niccolò D'Àgostino"))};
    PreparedPage second;
    second.size = {297, 210};
    // At 12 points the sentence is wider than its 40 mm box, so it has to be broken over several
    // lines.
    PreparedItem wrapped = text({20, 40, 40, 30}, QStringLiteral("Arrivato secondo perché sì"));
    wrapped.wordWrap = true;
    second.items = {text({200, 20, 80, 10}, QStringLiteral("Pagina 2 di 3")), wrapped};
    PreparedPage third;
    third.items = {text({20, 20, 100, 10}, QStringLiteral("Pagina 3 di 3")),
                   shape(PreparedItem::Kind::Rectangle, {20, 40, 50, 20}, Qt::black, 0.3,
                         QColor(0xB9, 0xFF, 0xB9)),
                   shape(PreparedItem::Kind::Line, {20, 70, 150, 0}, Qt::black, 0.5)};
    report.pages = {first, second, third};
    return report;
}

// Runs a program to its end and returns what it wrote to standard output, read as UTF-8.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started, so a missing tool
    // fails here like a timeout of 30 seconds or a non-zero exit code. ADD_FAILURE does not stop
    // the test: the empty string goes back to the caller.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Pages count from 1. The same number is given as first and last page, so the text of one page
// comes back alone, and the final "-" sends it to standard output, where run() collects it.
QString pdfPageText(const QString& pdf, int page) {
    const QString number = QString::number(page);
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-f"), number, QStringLiteral("-l"),
                number, pdf, QStringLiteral("-")});
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison of
// contents alone does not prove that the file exists.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// poppler's pdftotext and pdfinfo are Linux programs, which a test under wine cannot start: there
// the PDF is left in the folder scripts/test-windows names, which reads it with them instead.
#ifdef Q_OS_WIN
#define READ_PDF_ON_LINUX(pdf)                                                                 \
    do {                                                                                       \
        const QString keep = qEnvironmentVariable("TRIVOLA_WINDOWS_PDFS");                     \
        if (!keep.isEmpty())                                                                   \
            QFile::copy(pdf, QDir(keep).filePath(                                              \
                                 QString::fromUtf8(::testing::UnitTest::GetInstance()          \
                                                       ->current_test_info()                   \
                                                       ->name()) +                             \
                                 QStringLiteral(".pdf")));                                     \
        GTEST_SKIP() << "read by scripts/test-windows with poppler";                           \
    } while (false)
#else
// Here the macro does nothing and the test goes on to read the PDF. It has to be a macro and not a
// function, because GTEST_SKIP returns from the function it stands in, which must be the test body
// itself.
#define READ_PDF_ON_LINUX(pdf) (void)0
#endif

// GoogleTest builds a new fixture for each test, and QTemporaryDir deletes its folder when
// destroyed. Each test therefore starts with an empty folder and can check the exact list of files
// in it.
class ReportOutputTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ReportOutputTest, PdfKeepsAccentedTextOnItsOwnPage) {
    const QString pdf = path(QStringLiteral("classifica.pdf"));
    report::writePdf(threePages(), pdf);
    // Must come after the PDF is written, since on Windows this line copies the file out and ends
    // the test.
    READ_PDF_ON_LINUX(pdf);

    const QString first = pdfPageText(pdf, 1);
    const QString second = pdfPageText(pdf, 2);
    const QString third = pdfPageText(pdf, 3);
    EXPECT_TRUE(first.contains(QStringLiteral("Pagina 1 di 3"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Niccolò D'Àgostino"))) << first.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Pagina 2 di 3"))) << second.toStdString();
    // Only one word of the wrapped sentence is looked for, because the line breaks may fall
    // between any of the others.
    EXPECT_TRUE(second.contains(QStringLiteral("perché"))) << second.toStdString();
    EXPECT_TRUE(third.contains(QStringLiteral("Pagina 3 di 3"))) << third.toStdString();
    // Text must also be absent from the other pages: a PDF with everything on one page, or
    // repeated on each, would pass the checks above.
    EXPECT_FALSE(first.contains(QStringLiteral("Pagina 2")));
    EXPECT_FALSE(third.contains(QStringLiteral("perché")));
}

TEST_F(ReportOutputTest, PdfPagesKeepTheirSizeAndTheReportItsName) {
    const QString pdf = path(QStringLiteral("classifica.pdf"));
    report::writePdf(threePages(), pdf);
    READ_PDF_ON_LINUX(pdf);

    // Given a page range, pdfinfo prints a size and a rotation line for each page instead of a
    // single size for the document.
    const QString info =
        run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("3"), pdf});
    // MultilineOption lets ^ and $ match at each line of the output, so a field must fill its
    // whole line: "Pages: 30" would not pass for 3.
    for (const char* field : {"^Pages: +3$", "^Title: +Classifica$", "^Creator: +Trivola$"})
        EXPECT_TRUE(info.contains(
            QRegularExpression(QString::fromUtf8(field), QRegularExpression::MultilineOption)))
            << field << "\n"
            << info.toStdString();
    // A4 is 595.28 × 841.89 points; the second page is seen landscape, unrotated.
    const QRegularExpression size(QStringLiteral(R"(Page +(\d) size: +([\d.]+) x ([\d.]+) pts)"));
    // Width and height are captures 2 and 3, rounded to whole points: 210 mm is 210 / 25.4 × 72 =
    // 595.28, so 595, and 297 mm is 841.89, so 842.
    std::vector<std::pair<int, int>> sizes;
    for (auto match = size.globalMatch(info); match.hasNext();) {
        const auto m = match.next();
        sizes.emplace_back(qRound(m.captured(2).toDouble()), qRound(m.captured(3).toDouble()));
    }
    const std::vector<std::pair<int, int>> expected{{595, 842}, {842, 595}, {595, 842}};
    EXPECT_EQ(sizes, expected) << info.toStdString();
    // Matches a rotation that starts with anything but 0, such as "rot: 90". A landscape page
    // stored as a turned portrait one would be caught here.
    EXPECT_FALSE(info.contains(QRegularExpression(QStringLiteral(R"(rot: +[^0\s])"))));
}

TEST(ReportRender, PageImageShowsFillsLinesAndPicturesWhereTheyBelong) {
    PreparedPage page;
    page.size = {100, 50};
    // Twice as wide as high, while its box is square: kept in proportion, it fills 30 × 15 mm, and
    // centred it covers y from 12.5 to 27.5 mm. That is why the point at y = 20 must be green and
    // the one at y = 6 white.
    QImage green(2, 1, QImage::Format_RGB32);
    green.fill(Qt::green);
    PreparedItem picture = shape(PreparedItem::Kind::Picture, {60, 5, 30, 30}, Qt::black, 0);
    picture.image = green;
    page.items = {shape(PreparedItem::Kind::Rectangle, {10, 10, 20, 10}, Qt::black, 0, Qt::red),
                  shape(PreparedItem::Kind::Line, {10, 40, 40, 0}, Qt::blue, 1), picture};

    const QImage image = report::pageImage(page, 254);  // 10 dots to the millimetre
    EXPECT_EQ(image.size(), QSize(1000, 500));
    // 254 dots per inch are 10 per millimetre and so 10000 per metre; the image must carry its
    // resolution as well as have the right number of pixels.
    EXPECT_EQ(image.dotsPerMeterX(), 10000);
    EXPECT_EQ(image.dotsPerMeterY(), 10000);

    // The points are chosen next to where a mistake would show. The one at 10.1 mm is a single
    // pixel inside the rectangle's corner, where even a thin black outline would be seen, and the
    // one at 52 mm lies 2 mm past the line's end at 50.
    const struct {
        const char* what;
        QPointF mm;
        QColor color;
    } cases[] = {
        {"rectangle fill", {20, 15}, Qt::red},
        {"no outline at width 0", {10.1, 10.1}, Qt::red},
        {"line", {30, 40}, Qt::blue},
        {"past the line's end", {52, 40}, Qt::white},
        {"picture centred", {75, 20}, Qt::green},
        {"above the picture kept in proportion", {75, 6}, Qt::white},
        {"blank paper", {50, 25}, Qt::white},
    };
    for (const auto& c : cases) {
        // Ten pixels to the millimetre, as the image was made: 10.1 mm becomes pixel 101.
        const QPoint pixel = (c.mm * 10).toPoint();
        EXPECT_EQ(image.pixelColor(pixel), c.color) << c.what;
    }
}

TEST(ReportRender, TextIsDrawnInsideItsBox) {
    PreparedPage page;
    page.size = {100, 30};
    PreparedItem right = text({10, 5, 80, 20}, QStringLiteral("Rossi"));
    right.halign = report::HAlign::Right;
    page.items = {right};
    const QImage image = report::pageImage(page, 254);

    // Grows into the smallest rectangle around all dark pixels, since uniting an empty QRect with
    // another gives the other. The threshold of 128 leaves out the pale pixels that smoothing puts
    // at the edges of letters.
    QRect inked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) inked |= QRect(x, y, 1, 1);
    ASSERT_FALSE(inked.isEmpty());
    // The box of 80 × 20 mm at (10, 5), in pixels.
    EXPECT_TRUE(QRect(100, 50, 800, 200).contains(inked));
    EXPECT_GT(inked.left(), 600);  // right-aligned: the name ends at the box's right edge
    EXPECT_GT(inked.right(), 850);
}

TEST_F(ReportOutputTest, TheProgramsFontsFolderAddsItsFontsAndSkipsWhatIsNotOne) {
    // A folder that does not exist counts as no fonts, not as an error.
    EXPECT_EQ(report::loadBundledFonts(path(QStringLiteral("senza"))), 0);

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("fonts")));
    const QString fonts = path(QStringLiteral("fonts"));
    // a family the printouts do not use: once this folder is gone, its registration is stale
    const QString installed = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_TRUE(QFile::copy(installed, fonts + QStringLiteral("/DejaVuSansMono.ttf")));
    QFile broken(fonts + QStringLiteral("/rotto.ttf"));  // a download cut short
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end.
    broken.write(QByteArray("\0\1\0\0troncato", 12));
    // Closing writes the buffered bytes to disk, so that the loader finds the damaged file and not
    // an empty one.
    broken.close();
    QFile note(fonts + QStringLiteral("/LICENZA.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();

    // The loader is given the parent and looks in its "fonts" folder itself. Of the three files
    // there only the real font counts.
    EXPECT_EQ(report::loadBundledFonts(dir.path()), 1);
}

TEST_F(ReportOutputTest, PageImagesAreNumberedUnlessThereIsOnePage) {
    // The number goes between the name and the suffix, starts at 1 and follows the order of the
    // pages. The paths returned are the files actually written.
    const QStringList written =
        report::writePageImages(threePages(), path(QStringLiteral("classifica.png")), 50);
    EXPECT_EQ(written, QStringList({path(QStringLiteral("classifica_1.png")),
                                    path(QStringLiteral("classifica_2.png")),
                                    path(QStringLiteral("classifica_3.png"))}));
    const QImage landscape(path(QStringLiteral("classifica_2.png")));
    EXPECT_GT(landscape.width(), landscape.height());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("classifica.png"))));

    PreparedReport single = threePages();
    single.pages.resize(1);
    const QString jpeg = path(QStringLiteral("uno.jpeg"));
    EXPECT_EQ(report::writePageImages(single, jpeg, 50), QStringList{jpeg});
    QImageReader reader(jpeg);
    EXPECT_EQ(reader.format(), "jpeg");
    // 210 / 25.4 × 50 = 413.4 and 297 / 25.4 × 50 = 584.6, both rounded to the nearest pixel.
    EXPECT_EQ(reader.size(), QSize(413, 585));  // A4 at 50 dpi
    // Three numbered images and the single one: nothing else may be left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

TEST_F(ReportOutputTest, FailuresNameTheFileAndLeaveWhatWasThere) {
    const QString missing = path(QStringLiteral("manca/classifica.pdf"));
    try {
        report::writePdf(threePages(), missing);
        ADD_FAILURE() << "no error";
    } catch (const report::OutputError& error) {
        // The message shows the path as the system writes it, so the expected one is converted
        // too; on Windows the separators differ.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QDir::toNativeSeparators(missing)))
            << error.what();
    }
    EXPECT_THROW(
        report::writePageImages(threePages(), path(QStringLiteral("manca/classifica.png"))),
        report::OutputError);
    // The folder exists this time, so the refusal is due to the suffix.
    EXPECT_THROW(report::writePageImages(threePages(), path(QStringLiteral("classifica.gif"))),
                 report::OutputError);
    // Has to be checked before the first successful export below. It shows that the failed ones
    // neither created the "manca" folder nor left partial files.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    const QString existing = path(QStringLiteral("vecchio.pdf"));
    report::writePdf(threePages(), existing);
    const QByteArray before = contents(existing);
    // A report without pages is refused, and the refusal must come before the existing file is
    // touched: its bytes stay the same and no second file appears beside it.
    EXPECT_THROW(report::writePdf(PreparedReport{}, existing), report::OutputError);
    EXPECT_EQ(contents(existing), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"vecchio.pdf"});
}

// The prompter belongs to the fixture and outlives the window declared inside a test. Answers can
// be queued after the window is built, because it asks through this same object.
class PreviewWindowTest : public ::testing::Test {
  protected:
    // Finds an action by its visible text, so renaming one in the window means changing it here as
    // well.
    QAction* action(report::PreviewWindow& window, const QString& text) {
        for (QAction* a : window.findChildren<QAction*>())
            if (a->text() == text) return a;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }
    // The page label is recognised by how its text begins, or by the text for an empty report.
    // Without a match the result is empty and the caller's comparison fails.
    static QString pageLabel(report::PreviewWindow& window) {
        for (QLabel* label : window.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Pagina")) ||
                label->text() == QStringLiteral("Nessuna pagina"))
                return label->text();
        return {};
    }
    // Which of first, previous, next and last can be used, as "FPNL" with "-" for a disabled one.
    QString navigation(report::PreviewWindow& window) {
        // The letter is the first of the action's own text, so first, previous and next all give P
        // and last gives U: "PPPU" when all are enabled, "--PU" on the first page.
        QString state;
        for (const char* text :
             {"Prima pagina", "Pagina precedente", "Pagina successiva", "Ultima pagina"})
            state +=
                action(window, QString::fromUtf8(text))->isEnabled() ? QChar(text[0]) : QChar(u'-');
        return state;
    }

    FakePrompter prompter;
    QTemporaryDir dir;
};

TEST_F(PreviewWindowTest, OpensMaximisedAndModalAndPagesThrough) {
    report::PreviewWindow window(threePages(), prompter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Anteprima di stampa"));
    EXPECT_TRUE(window.isModal());
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);

    EXPECT_EQ(pageLabel(window), QStringLiteral("Pagina 1 di 3"));
    EXPECT_EQ(navigation(window), QStringLiteral("--PU"));
    action(window, QStringLiteral("Pagina successiva"))->trigger();
    // currentPage() and showPage() count from 0, while the label counts from 1.
    EXPECT_EQ(window.currentPage(), 1);
    EXPECT_EQ(pageLabel(window), QStringLiteral("Pagina 2 di 3"));
    EXPECT_EQ(navigation(window), QStringLiteral("PPPU"));
    action(window, QStringLiteral("Ultima pagina"))->trigger();
    EXPECT_EQ(pageLabel(window), QStringLiteral("Pagina 3 di 3"));
    EXPECT_EQ(navigation(window), QStringLiteral("PP--"));
    window.showPage(7);  // past the end: the last page
    EXPECT_EQ(window.currentPage(), 2);
    window.showPage(0);
    EXPECT_EQ(navigation(window), QStringLiteral("--PU"));

    window.activateWindow();
    // Key events reach the window's shortcuts only while it is the active one, so the keys must
    // wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_End);
    EXPECT_EQ(window.currentPage(), 2);
    QTest::keyClick(&window, Qt::Key_PageUp);
    EXPECT_EQ(window.currentPage(), 1);
    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_EQ(window.currentPage(), 0);
    QTest::keyClick(&window, Qt::Key_PageDown);
    EXPECT_EQ(window.currentPage(), 1);
    QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    // One step up from the starting zoom of 1, the same step as the "Ingrandisci" action.
    EXPECT_DOUBLE_EQ(window.zoom(), 1.25);
}

TEST_F(PreviewWindowTest, ZoomsByStepsAndFitsTheWindow) {
    report::PreviewWindow window(threePages(), prompter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* zoomBox = window.findChild<QComboBox*>();
    auto* scroll = window.findChild<QScrollArea*>();
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("100%"));

    action(window, QStringLiteral("Ingrandisci"))->trigger();
    EXPECT_DOUBLE_EQ(window.zoom(), 1.25);
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("125%"));
    window.setZoom(0.5);
    action(window, QStringLiteral("Riduci"))->trigger();
    EXPECT_DOUBLE_EQ(window.zoom(), 0.25);
    // 0.25 is the lowest step, so the action turns itself off there.
    EXPECT_FALSE(action(window, QStringLiteral("Riduci"))->isEnabled());

    window.fitWidth();
    // The scroll area lays itself out again through events; without handling them, the scroll bars
    // checked below could still be in their former state.
    QCoreApplication::processEvents();
    EXPECT_NE(window.zoom(), 0.25);
    EXPECT_EQ(zoomBox->currentText(), QStringLiteral("Larghezza pagina"));
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());  // a portrait page is taller

    window.fitPage();
    QCoreApplication::processEvents();
    // Fitting the whole page differs from fitting its width in the vertical bar, which must now be
    // gone too.
    EXPECT_LT(window.zoom(), 1);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

TEST_F(PreviewWindowTest, ExportsToTheChosenFiles) {
    report::PreviewWindow window(threePages(), prompter);
    const QString pdf = dir.filePath(QStringLiteral("gara.pdf"));
    // One answer for each of the three exports below, in order; the last one, a null string, is
    // the cancelled dialog.
    prompter.answers = {pdf, dir.filePath(QStringLiteral("pagine")), QString()};

    window.exportPdf();
    window.exportImages();  // no suffix given: PNG
    window.exportPdf();     // the user gives up
    EXPECT_EQ(prompter.suggested,
              QStringList({"Classifica.pdf", "Classifica.png", "Classifica.pdf"}));
    EXPECT_TRUE(contents(pdf).startsWith("%PDF"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({"gara.pdf", "pagine_1.png", "pagine_2.png", "pagine_3.png"}));
    // Neither a successful export nor a cancelled one shows a message.
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(PreviewWindowTest, ExportFailureIsShownAsAnError) {
    report::PreviewWindow window(threePages(), prompter);
    const QString missing = dir.filePath(QStringLiteral("manca/gara.pdf"));
    prompter.answers = {missing};
    action(window, QStringLiteral("Esporta PDF"))->trigger();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("Errore"));
    EXPECT_EQ(prompter.shown[0].icon, ui::Icon::Error);
    // The error text reaches the user with the full path of the file that could not be written.
    EXPECT_TRUE(prompter.shown[0].text.contains(QDir::toNativeSeparators(missing)));
}

TEST_F(PreviewWindowTest, EmptyReportOffersNothingToExport) {
    report::PreviewWindow window(PreparedReport{}, prompter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(pageLabel(window), QStringLiteral("Nessuna pagina"));
    EXPECT_EQ(navigation(window), QStringLiteral("----"));
    for (const char* text : {"Stampa", "Esporta PDF", "Esporta immagini"})
        EXPECT_FALSE(action(window, QString::fromUtf8(text))->isEnabled()) << text;
    window.fitPage();  // nothing to fit: no harm
    // Called directly, since its action is disabled. It must stop before asking for a file name,
    // which the empty list of suggestions proves.
    window.exportPdf();
    EXPECT_TRUE(prompter.suggested.isEmpty());
}

}  // namespace
