/*
 * Checks that templates survive being written as XML and read back, in memory and through a file,
 * and that faulty ones are refused with a message saying what is wrong and where. Most tests feed
 * short XML fragments, wrapped in a root element, to the parser and look at the resulting template
 * or at the text of the TemplateError. The expected line and column numbers depend on how the
 * wrapping lays out those fragments.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/report/Template.h"

using namespace report;

namespace {

QByteArray wrap(const QByteArray& body) {
    return "<?xml version=\"1.0\"?>\n<report name=\"Prova\">\n" + body + "\n</report>\n";
}

// Gives the refusal's message, or an empty string if the XML was read, which then fails the
// caller's check on how the message starts.
QString errorOf(const QByteArray& xml) {
    try {
        parseTemplate(xml, QStringLiteral("Prova.rep"));
    } catch (const TemplateError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace

// Fills the fields with values chosen to stand out, so that an attribute the writer or the reader
// forgets shows up as a difference after the round trip.
TEST(Template, EveryFeatureSurvivesWritingAndReading) {
    Template t;
    t.name = QStringLiteral("Prova");
    t.page.size = QSizeF(162, 229);
    t.page.landscape = true;
    t.page.marginLeft = 12.5;
    t.page.columns = 3;
    t.page.rows = 8;
    t.page.columnGap = 2;
    t.page.rowGap = 1.5;
    Band header;
    header.kind = Band::Kind::GroupHeader;
    header.name = QStringLiteral("Gruppo");
    // Holds both kinds of quote, which an attribute's value can carry only if the writer escapes
    // the one it is delimited with.
    header.condition = QStringLiteral("Dati.CLASSE + '/' + Dati.\"CATEG\"");
    header.startNewPage = true;
    header.reprintOnNewPage = true;
    header.visible = QStringLiteral("Dati.N > 0");
    Band data;
    data.dataset = QStringLiteral("Dati");
    data.height = 5.25;
    data.shading.key = QStringLiteral("Dati.POS");
    data.shading.odd = QColor(200, 210, 220);
    ReportObject text;
    text.name = QStringLiteral("Nome");
    text.geometry = QRectF(1, 2, 30.5, 4);
    // Has what XML treats specially, <, > and &, along with quotes and a letter outside ASCII, so
    // both escaping and encoding are put to the test.
    text.text = QStringLiteral("L'arco di [Dati.\"NOME\"] <è> & \"bello\"");
    text.font = FontStyle{QStringLiteral("DejaVu Serif"), 9.5, true, true, true};
    text.color = QColor(10, 20, 30);
    text.halign = HAlign::Right;
    text.valign = VAlign::Bottom;
    text.wordWrap = true;
    text.fit = TextFit::Shrink;
    text.minFontSize = 7.5;
    // The sides are deliberately not all alike, so losing or adding one changes the result.
    text.frame = FrameStyle{true, false, true, true, 0.4, QColor(255, 0, 0)};
    text.fill = QColor(216, 216, 216);
    text.visible = QStringLiteral("Gara.GA_USAFRECCE = 1");
    ReportObject picture;
    picture.kind = ReportObject::Kind::Picture;
    picture.geometry = QRectF(0, 0, 20, 20);
    picture.text = QStringLiteral("frdsImpostazioni.\"IM_LOGO\"");
    ReportObject line;
    line.kind = ReportObject::Kind::Line;
    line.geometry = QRectF(0, 5, 190, 0);
    line.lineWidth = 0.5;
    ReportObject box;
    box.kind = ReportObject::Kind::Rectangle;
    box.geometry = QRectF(3, 3, 10, 10);
    box.fill = QColor(0, 128, 0);
    data.objects = {text, picture, line, box};
    Band closing;
    closing.kind = Band::Kind::GroupFooter;
    // Must equal the header's name: that is how a closing band refers to the group it closes.
    closing.group = QStringLiteral("Gruppo");
    Band footer;
    footer.kind = Band::Kind::PageFooter;
    t.bands = {header, data, closing, footer};

    const Template back = parseTemplate(writeTemplate(t), QStringLiteral("Prova.rep"));
    EXPECT_EQ(back, t);
    // Comparing the text too catches a difference in the output that the comparison of templates
    // would not look at.
    EXPECT_EQ(writeTemplate(back), writeTemplate(t));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Prova.rep"));
    saveTemplate(t, file);
    EXPECT_EQ(readTemplate(file), t);
}

// Templates written before there were fitting rules said grow="true"; without either a text
// is shortened with "…".
TEST(Template, OldGrowFlagReadsAsTheGrowRule) {
    const Template t =
        parseTemplate(wrap("<band kind=\"summary\"><text grow=\"true\">a</text><text>b</text>"
                           "<text fit=\"shrink\" min-size=\"7\">c</text></band>"),
                      QStringLiteral("Prova.rep"));
    const auto& objects = t.bands.at(0).objects;
    EXPECT_EQ(objects.at(0).fit, TextFit::Grow);
    EXPECT_EQ(objects.at(1).fit, TextFit::Ellipsis);
    EXPECT_EQ(objects.at(2).fit, TextFit::Shrink);
    EXPECT_EQ(objects.at(2).minFontSize, 7);
    // The old flag is only read; saving writes the rule in its present form, so an old file is
    // converted the first time it is saved.
    EXPECT_FALSE(writeTemplate(t).contains("grow=\"true\""));
}

TEST(Template, FaultsNameTheFileLineAndColumn) {
    struct Case {
        const char* name;
        QByteArray xml;
        QString expected;
    };
    const Case cases[] = {
        {"unknown attribute", wrap("<page widht=\"210\"/>"),
         QStringLiteral("riga 3, colonna 19: attributo sconosciuto 'widht'")},
        {"number that is not one", wrap("<band kind=\"summary\" height=\"alto\"/>"),
         QStringLiteral("riga 3, colonna 36: valore non valido per 'height': \"alto\"")},
        {"unknown band kind", wrap("<band kind=\"piede\"/>"),
         QStringLiteral("riga 3, colonna 20: tipo di banda non valido: \"piede\"")},
        {"data band without dataset", wrap("<band kind=\"master-data\"/>"),
         QStringLiteral("la banda dati deve indicare il suo dataset")},
        {"unknown object", wrap("<band kind=\"summary\">\n  <cerchio/>\n</band>"),
         QStringLiteral("riga 4, colonna 12: elemento sconosciuto 'cerchio'")},
        {"bad colour", wrap("<band kind=\"summary\"><rect fill=\"grigiastro\"/></band>"),
         QStringLiteral("colore non valido per 'fill': \"grigiastro\"")},
        {"bad frame side", wrap("<band kind=\"summary\"><text frame=\"lx\">a</text></band>"),
         QStringLiteral("bordo non valido: \"lx\"")},
        {"unknown fitting rule",
         wrap("<band kind=\"summary\"><text fit=\"taglia\">a</text></band>"),
         QStringLiteral("adattamento del testo non valido: \"taglia\"")},
        {"label columns wider than the page",
         wrap("<page width=\"100\" columns=\"3\" column-gap=\"45\"/>"),
         QStringLiteral("i margini non lasciano spazio alla pagina")},
        {"margins wider than the page",
         wrap("<page width=\"100\" margin-left=\"60\" margin-right=\"50\"/>"),
         QStringLiteral("i margini non lasciano spazio alla pagina")},
        {"broken xml", wrap("<band kind=\"summary\">\n<text>a</band>"), QStringLiteral("riga 4")},
        {"not a template", "<?xml version=\"1.0\"?><foglio/>",
         QStringLiteral("atteso l'elemento 'report', trovato 'foglio'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = errorOf(c.xml);
        EXPECT_TRUE(
            error.startsWith(QStringLiteral("Errore nel modello di stampa Prova.rep, riga ")))
            << error.toStdString();
        // Looks for a part only, because some cases leave out the position and others the words of
        // the XML parser.
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
    }
}

TEST(Template, MissingAndUnwritableFilesAreNamed) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("Manca.rep"));
    try {
        readTemplate(missing);
        FAIL() << "a missing template was read";
    } catch (const TemplateError& e) {
        // The whole message is compared, so the full path has to be in it and nothing may follow.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Modello di stampa non trovato: ") + missing);
    }
    // The folder cartella is never created, so there is nowhere to write the file.
    const QString nowhere = dir.filePath(QStringLiteral("cartella/Prova.rep"));
    EXPECT_THROW(saveTemplate(Template{}, nowhere), TemplateError);
    // The failed save must not leave a file behind.
    EXPECT_FALSE(QFile::exists(nowhere));
}
