// Templates arrive as files a club may copy from anywhere: numbers a layout cannot use (not
// finite, or kilometres long) are refused where they are read, with the attribute named, and
// what is read saves and reads back unchanged.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/report/Template.h"

using namespace report;

namespace {

// Supplies the XML declaration and the root element, so each case holds just the page or band with
// the bad number.
QByteArray wrap(const QByteArray& body) {
    return "<?xml version=\"1.0\"?>\n<report name=\"Prova\">\n" + body + "\n</report>\n";
}

// The name doubles as the test's suffix, so it may contain only letters, digits and underscores,
// and must differ from the others.
struct HostileNumber {
    const char* name;
    QByteArray xml;
    const char* attribute;
};

// GoogleTest finds this by its name and argument type; without it a failing case would be printed
// as raw bytes.
void PrintTo(const HostileNumber& c, std::ostream* out) {
    *out << c.name;
}

class TemplateHostileNumbers : public testing::TestWithParam<HostileNumber> {};

TEST_P(TemplateHostileNumbers, AreRefusedNamingTheAttribute) {
    const HostileNumber& c = GetParam();
    try {
        parseTemplate(wrap(c.xml), QStringLiteral("Prova.rep"));
        // Ends the test when the number was accepted. An exception of another type is not caught
        // below, so it fails the test as well.
        FAIL() << "read: " << c.xml.constData();
    } catch (const TemplateError& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.startsWith(QStringLiteral("Errore nel modello di stampa Prova.rep")))
            << message.toStdString();
        // The quotes around the name matter: a message about 'line-width' does not satisfy a case
        // that expects 'width'.
        EXPECT_TRUE(message.contains(
            QStringLiteral("valore non valido per '%1'").arg(QLatin1String(c.attribute))))
            << message.toStdString();
    }
}

// Values such as -1e308 are finite doubles, so a test for infinity alone would let them through;
// they need a range.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateHostileNumbers,
    testing::Values(
        HostileNumber{"WidthNotANumber",
                      "<band kind=\"summary\"><text width=\"NaN\">a</text></band>", "width"},
        HostileNumber{"HeightInfinite", "<band kind=\"summary\"><rect height=\"inf\"/></band>",
                      "height"},
        HostileNumber{"PositionPastAKilometre",
                      "<band kind=\"summary\"><line x=\"99999999999\"/></band>", "x"},
        HostileNumber{"PositionBeforeMinusAKilometre",
                      "<band kind=\"summary\"><line y=\"-1e308\"/></band>", "y"},
        HostileNumber{"BandHeightNotANumber", "<band kind=\"summary\" height=\"nan\"/>", "height"},
        HostileNumber{"BandHeightHuge", "<band kind=\"summary\" height=\"1e308\"/>", "height"},
        HostileNumber{"FontSizeInfinite",
                      "<band kind=\"summary\"><text size=\"+inf\">a</text></band>", "size"},
        HostileNumber{"LineWidthHuge", "<band kind=\"summary\"><line line-width=\"1e300\"/></band>",
                      "line-width"},
        HostileNumber{"PageWidthNotANumber", "<page width=\"NaN\"/>", "width"},
        HostileNumber{"MarginInfinite", "<page margin-top=\"-inf\"/>", "margin-top"}),
    [](const testing::TestParamInfo<HostileNumber>& info) { return std::string(info.param.name); });

// Every shipped template and every input the fuzzer ever kept reads and saves to the same file
// twice over, or is refused with a TemplateError; nothing else escapes the reader.
TEST(TemplateHostile, FuzzRegressionsAreRefusedOrReadBackUnchanged) {
    // An absolute path fixed at build time, so the files are found whatever folder the tests run
    // from.
    const QString source = QStringLiteral(TRIVOLA_SOURCE_DIR);
    QStringList files;
    for (const QString& folder : {source + QStringLiteral("/templates/reports"),
                                  source + QStringLiteral("/tests/data/fuzz/rep/regressions")})
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.rep")}, QDir::Files))
            files.append(folder + u'/' + name);
    // A missing folder gives an empty list, and the loop would then pass without having read a
    // file.
    ASSERT_GE(files.size(), 8);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        Template t;
        try {
            t = parseTemplate(in.readAll(), file);
        } catch (const TemplateError&) {
            // Being refused is a valid outcome. Only TemplateError counts as one; another
            // exception fails the test.
            continue;
        }
        // The file's own bytes are not compared, since its layout may differ from the writer's.
        // The first writing sets the form that the second has to repeat.
        const QByteArray once = writeTemplate(t);
        // Outside the try on purpose of the check: once a file has been read, what is written from
        // it must be readable, so a refusal here is a failure.
        const Template again = parseTemplate(once, file);
        const QByteArray twice = writeTemplate(again);
        EXPECT_EQ(twice, once);
        EXPECT_TRUE(parseTemplate(twice, file) == again);
    }
}

}  // namespace
