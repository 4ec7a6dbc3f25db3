// Every size, position and page value of a template is read through one refusing path: values
// that are not numbers, and numbers no real printout reaches (a sheet over 2 m, type over
// 500 pt), are refused with the attribute named; values at the bounds are read.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/report/Template.h"

using namespace report;

namespace {

// Keeps each case down to the page or band it is about. The root element carries a name, so the
// fault comes from the body.
QByteArray wrap(const QByteArray& body) {
    return "<?xml version=\"1.0\"?>\n<report name=\"Prova\">\n" + body + "\n</report>\n";
}

// Turns the reader's outcome into a value: the message when the template is refused, an empty
// string when it is read. Other exceptions pass through and fail the calling test.
QString faultOf(const QByteArray& xml) {
    try {
        parseTemplate(xml, QStringLiteral("Prova.rep"));
    } catch (const TemplateError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// One template body and the words its refusal must contain. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits and underscores.
struct Refused {
    const char* name;
    QByteArray body;
    const char* expected;  // a part of the message
};

// Lets GoogleTest show the case by name instead of dumping the struct's bytes.
void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.name;
}

class TemplateLimitsRefused : public testing::TestWithParam<Refused> {};

TEST_P(TemplateLimitsRefused, WithTheReadersMessage) {
    const Refused& c = GetParam();
    const QString fault = faultOf(wrap(c.body));
    // Stops here if the body was read, because an empty message would only make the checks below
    // fail with less to say.
    ASSERT_FALSE(fault.isEmpty()) << "read: " << c.body.constData();
    // The prefix ends in the word that introduces the line number, so a message without a position
    // does not pass.
    EXPECT_TRUE(fault.startsWith(QStringLiteral("Errore nel modello di stampa Prova.rep, riga ")))
        << fault.toStdString();
    EXPECT_TRUE(fault.contains(QString::fromUtf8(c.expected))) << fault.toStdString();
}

// Two kinds of refusal appear. A single value out of range is named with its attribute; values
// that are each acceptable but do not fit together get a page message. Margins of 15 and 14.5 on a
// 30 mm sheet leave 0.5 mm, and four columns with gaps of 63 leave 190 - 189 = 1 mm, a quarter of
// a millimetre per label. Widths of texts may not be negative, while a line's may, down to -2000.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateLimitsRefused,
    testing::Values(
        // the page
        Refused{"PageWidthNotANumber", "<page width=\"nan\"/>", "valore non valido per 'width'"},
        Refused{"PageHeightInfinite", "<page height=\"inf\"/>", "valore non valido per 'height'"},
        Refused{"PageWidthHuge", "<page width=\"1e300\"/>", "valore non valido per 'width'"},
        Refused{"PageOverTwoMetres", "<page height=\"2000.5\"/>",
                "il foglio deve misurare da 10 a 2000 mm per lato"},
        Refused{"PageUnderTenMillimetres", "<page width=\"9.9\"/>",
                "il foglio deve misurare da 10 a 2000 mm per lato"},
        Refused{"MarginNegative", "<page margin-left=\"-1\"/>", "i margini devono essere da 0"},
        Refused{"MarginNotANumber", "<page margin-bottom=\"NaN\"/>",
                "valore non valido per 'margin-bottom'"},
        Refused{"MarginsLeavingNoHeight",
                "<page height=\"30\" margin-top=\"15\" margin-bottom=\"14.5\"/>",
                "i margini non lasciano spazio alla pagina"},
        Refused{"ColumnGapNegative", "<page columns=\"2\" column-gap=\"-5\"/>",
                "la distanza tra le etichette deve essere da 0"},
        Refused{"RowGapInfinite", "<page row-gap=\"-inf\"/>", "valore non valido per 'row-gap'"},
        Refused{"RowGapPastTwoMetres", "<page row-gap=\"2500\"/>",
                "la distanza tra le etichette deve essere da 0"},
        Refused{"ColumnGapsLeavingNoLabel", "<page columns=\"4\" column-gap=\"63\"/>",
                "i margini non lasciano spazio alla pagina"},
        Refused{"ColumnsPastFifty", "<page columns=\"51\"/>", "valore non valido per 'columns'"},
        Refused{"ColumnsPastAnInteger", "<page columns=\"99999999999\"/>",
                "valore non valido per 'columns'"},
        Refused{"RowsPastTwoHundred", "<page rows=\"201\"/>", "valore non valido per 'rows'"},
        // bands
        Refused{"BandHeightPastTwoMetres", "<band kind=\"summary\" height=\"2001\"/>",
                "valore non valido per 'height': \"2001\" (da 0 a 2000)"},
        Refused{"BandHeightNegative", "<band kind=\"summary\" height=\"-1\"/>",
                "valore non valido per 'height'"},
        // objects
        Refused{"ObjectXPastTwoMetres", "<band kind=\"summary\"><text x=\"2001\">a</text></band>",
                "valore non valido per 'x'"},
        Refused{"ObjectYNotANumber", "<band kind=\"summary\"><rect y=\"nan\"/></band>",
                "valore non valido per 'y'"},
        Refused{"TextWidthHuge", "<band kind=\"summary\"><text width=\"1e300\">a</text></band>",
                "valore non valido per 'width'"},
        Refused{"TextHeightNotANumber",
                "<band kind=\"summary\"><text height=\"nan\">a</text></band>",
                "valore non valido per 'height'"},
        Refused{"TextWidthNegative", "<band kind=\"summary\"><text width=\"-3\">a</text></band>",
                "valore non valido per 'width'"},
        Refused{"PictureHeightNegative",
                "<band kind=\"summary\"><picture height=\"-1\">x</picture></band>",
                "valore non valido per 'height'"},
        Refused{"LineLongerThanTwoMetres", "<band kind=\"summary\"><line width=\"-2001\"/></band>",
                "valore non valido per 'width'"},
        Refused{"FontSizeOver500Points",
                "<band kind=\"summary\"><text size=\"501\">a</text></band>",
                "valore non valido per 'size': \"501\" (da 1 a 500)"},
        Refused{"FontSizeUnderOnePoint",
                "<band kind=\"summary\"><text size=\"0.5\">a</text></band>",
                "valore non valido per 'size'"},
        Refused{"FrameWidthOver50mm", "<band kind=\"summary\"><rect frame-width=\"51\"/></band>",
                "valore non valido per 'frame-width'"},
        Refused{"LineWidthOver50mm", "<band kind=\"summary\"><line line-width=\"60\"/></band>",
                "valore non valido per 'line-width'"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The bounds themselves are values a template may hold, and they save and read back.
TEST(TemplateLimits, ValuesAtTheBoundsAreReadAndSaved) {
    // The page values must fit together as well as sit at their own bounds: 10 - 4.5 - 4.5 leaves
    // exactly 1 mm of height, and 2000 mm over 50 columns without gaps gives cells of 40 mm. The
    // line runs backwards in both directions, since its width and height carry a sign.
    const QByteArray xml = wrap(
        "<page width=\"2000\" height=\"10\" margin-left=\"0\" margin-top=\"4.5\" "
        "margin-right=\"0\" margin-bottom=\"4.5\" columns=\"50\" rows=\"200\" column-gap=\"0\" "
        "row-gap=\"2000\"/>\n"
        "<band kind=\"summary\" height=\"2000\">\n"
        "<text x=\"-2000\" y=\"2000\" width=\"2000\" height=\"0\" size=\"500\">a</text>\n"
        "<text size=\"1\">b</text>\n"
        "<line width=\"-2000\" height=\"-2000\" line-width=\"50\"/>\n"
        "<rect frame=\"ltrb\" frame-width=\"50\"/>\n"
        "</band>");
    // Checked before parsing for real, so a refusal shows the reader's message and stops the test
    // instead of ending it with an exception.
    ASSERT_EQ(faultOf(xml), QString());
    const Template t = parseTemplate(xml, QStringLiteral("Prova.rep"));
    EXPECT_EQ(t.page.columns, 50);
    EXPECT_DOUBLE_EQ(t.bands.at(0).objects.at(0).font.size, 500);
    // The line gives no x or y, and both read as 0. The negative extents are kept as they are, not
    // turned into a rectangle with its corner moved.
    EXPECT_EQ(t.bands.at(0).objects.at(2).geometry, QRectF(0, 0, -2000, -2000));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Prova.rep"));
    saveTemplate(t, file);
    EXPECT_EQ(readTemplate(file), t);
}

// The page check the designer uses is the reader's: the same setups are refused by both.
TEST(TemplateLimits, PageFaultIsTheReadersPageCheck) {
    // Each page breaks a single rule and keeps the defaults otherwise, so the fault can come from
    // nothing else.
    struct Case {
        const char* name;
        PageSetup page;
    };
    PageSetup narrow;
    narrow.size = QSizeF(9, 297);
    PageSetup tall;
    tall.size = QSizeF(210, 2001);
    PageSetup crowded;
    crowded.columns = 4;
    crowded.columnGap = 63;  // 190 - 3 x 63 = 1 mm for four labels
    PageSetup notANumber;
    notANumber.marginTop = std::nan("");
    // Landscape makes the sheet's short side its height: 210 - 105 - 104.5 = 0.5 mm. Upright, the
    // same margins would leave plenty of room, so this case fails to be refused if the check
    // ignores the orientation.
    PageSetup lostHeight;
    lostHeight.landscape = true;
    lostHeight.marginTop = 105;
    lostHeight.marginBottom = 104.5;
    const Case refused[] = {{"page narrower than 10 mm", narrow},
                            {"page taller than 2 m", tall},
                            {"label gaps leaving no room", crowded},
                            {"margin not a number", notANumber},
                            {"landscape margins leaving no height", lostHeight}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const QString fault = pageFault(c.page);
        EXPECT_FALSE(fault.isEmpty());
        // written by itself, such a page is refused by the reader with the same words (a
        // value that is not a number is refused as such before)
        Template t;
        // The writer puts the bad page into the XML without complaint, which is what lets the
        // reader's own check be compared with pageFault.
        t.page = c.page;
        const QString read = faultOf(writeTemplate(t));
        EXPECT_FALSE(read.isEmpty());
        // The reader puts the file and position in front, so only the end of its message can equal
        // the fault.
        if (std::isfinite(c.page.marginTop))
            EXPECT_TRUE(read.endsWith(fault)) << read.toStdString();
    }
    PageSetup labels;
    labels.columns = 4;
    labels.columnGap = 62;  // 190 - 3 x 62 = 4 mm: 1 mm a label
    // One millimetre per label is still accepted; with the gap of 63 used above it would be 0.25
    // mm and refused.
    EXPECT_EQ(pageFault(labels), QString());
    EXPECT_EQ(pageFault(PageSetup()), QString());
}

// Whatever builds a template in memory, the file written is one the program reads again; a
// template it would refuse is not written and the old file stays.
TEST(TemplateLimits, SavingRefusesWhatCouldNotBeReadBack) {
    // A valid file is saved first, then each spoiled template is saved over it. The file must come
    // out byte for byte the same every time.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Prova.rep"));
    Template good;
    good.name = QStringLiteral("Prova");
    saveTemplate(good, file);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    // Closed here because the loop opens the same QFile again, and opening one that is already
    // open fails.
    in.close();

    const auto cases = std::vector<std::pair<const char*, std::function<void(Template&)>>>{
        {"page narrower than 10 mm", [](Template& t) { t.page.size.setWidth(5); }},
        {"label gaps leaving no room",
         [](Template& t) {
             t.page.columns = 4;
             // Three gaps of 70 mm take 210 mm, more than the 190 mm between the margins, so the
             // room for labels is negative.
             t.page.columnGap = 70;
         }},
        {"band height not a number",
         [](Template& t) {
             Band b;
             // A summary band needs no dataset, unlike a data band, so the height is the only
             // thing wrong with it.
             b.kind = Band::Kind::Summary;
             b.height = std::nan("");
             t.bands.push_back(b);
         }},
        {"font of 1000 pt",
         [](Template& t) {
             Band b;
             b.kind = Band::Kind::Summary;
             ReportObject o;
             // Twice the 500 points the reader accepts as the largest size.
             o.font.size = 1000;
             b.objects.push_back(o);
             t.bands.push_back(b);
         }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        // Starts again from the valid template, so the faults of earlier cases do not add up.
        Template bad = good;
        spoil(bad);
        try {
            saveTemplate(bad, file);
            // Records the failure without leaving the loop, so the file is still compared and the
            // remaining cases still run.
            ADD_FAILURE() << "saved";
        } catch (const TemplateError& e) {
            const QString message = QString::fromUtf8(e.what());
            // The message speaks of the save and names the target file, unlike the reader's, which
            // begins with an error in the template.
            EXPECT_TRUE(message.startsWith(
                QStringLiteral("Il modello di stampa %1 non è stato salvato").arg(file)))
                << message.toStdString();
        }
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Comparing bytes also catches a file emptied or half written before the refusal.
        EXPECT_EQ(in.readAll(), before);
        // Needed for the next round, whose open would otherwise fail on a device already open.
        in.close();
        EXPECT_EQ(readTemplate(file), good);
    }
}

}  // namespace
