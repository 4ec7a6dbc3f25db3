/*
 * Checks how a picture file becomes the bitmap kept in the settings record, and how it is refused,
 * removed, committed or undone. Tests write files to a temporary folder and pass them to
 * LogoRules, directly with loadFile or through a scripted file dialog with load. A successful load
 * posts to the dataset without committing, so shownLogo(), read from the dataset, and
 * committedLogo(), read in another transaction, can differ until the settings round ends. Two
 * helpers handle BMP bytes by hand, so the stored depth is checked without relying on the image
 * library.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include "core/Data.h"
#include "core/MainForm.h"
#include "platform/db/Query.h"
#include "registers/LogoRules.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

const QString kDialog = QStringLiteral("Carica logo");
const QString kUnsupported = QStringLiteral("Formato immagine non supportato");
// Used when the extension is refused; a file with a good extension but unreadable content is
// reported under "Attenzione" instead.
const QString kPlainCaption = QStringLiteral("Trivola by QVN");

// Bits per pixel written in a BMP stream's header; 0 when it is not one.
int bitsPerPixel(const QByteArray& bmp) {
    // The depth is a two-byte value at offset 28, so at least 30 bytes must be present before it
    // is read.
    if (bmp.size() < 30 || !bmp.startsWith("BM")) return 0;
    return qFromLittleEndian<quint16>(bmp.constData() + 28);
}

// An 8-bit BMP stream whose palette holds only the image's own colours, as many programs write
// one (the image library would write such a picture with 4 bits per pixel).
QByteArray eightBitBmp(const QImage& image) {
    // The image must be Format_Indexed8: the code below copies one byte per pixel and takes the
    // palette from its colour table.
    const int width = image.width(), height = image.height();
    // BMP rows are padded to a multiple of four bytes: a width of 40 stays 40, while 41 would
    // become 44.
    const int stride = (width + 3) & ~3;
    const int colours = image.colorCount();
    // Pixels start after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry. With two colours that is 14 + 40 + 8 = 62.
    const quint32 offset = 14 + 40 + 4 * colours;
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // BMP is little-endian while QDataStream writes big-endian by default. The explicit integer
    // types below matter too, as each one sets how many bytes are written.
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("BM", 2);
    s << quint32(offset + stride * height) << quint32(0) << offset;
    // A positive height declares the rows as stored from the bottom up, which the loop below must
    // follow. The colour count is written out because 0 would mean a full palette of 256 entries.
    s << quint32(40) << qint32(width) << qint32(height) << quint16(1) << quint16(8) << quint32(0)
      << quint32(stride * height) << qint32(2835) << qint32(2835) << quint32(colours)
      << quint32(colours);
    // Palette entries are stored as blue, green, red and a zero byte, the reverse of the usual
    // order.
    for (const QRgb c : image.colorTable())
        s << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    const QByteArray padding(stride - width, '\0');
    for (int y = height - 1; y >= 0; --y) {  // bottom row first
        // Copies just the visible pixels and adds its own padding, so the output does not depend
        // on how the image aligns its rows in memory.
        s.writeRawData(reinterpret_cast<const char*>(image.constScanLine(y)), width);
        s.writeRawData(padding.constData(), int(padding.size()));
    }
    return out;
}

class LogoRulesTest : public ::testing::Test {
  protected:
    LogoRulesTest() : data(database.path()) {
        data.setPrompter(&user);
        data.DataModuleCreate();
    }

    // A picture of two colours (a red block on blue), or a smooth gradient of many.
    static QImage picture(bool gradient = false) {
        QImage image(40, 30, QImage::Format_RGB32);
        if (gradient) {
            // Every pixel gets its own colour, 1200 in all, so the picture cannot fit a 256-colour
            // palette without loss. The factors keep each channel in range: at most 39 * 6 = 234
            // for red and 29 * 8 = 232 for green.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb(x * 6, y * 8, 255 - x * 3));
            return image;
        }
        image.fill(Qt::blue);
        // The temporary painter is destroyed at the end of the statement, so painting is finished
        // before the image is returned.
        QPainter(&image).fillRect(5, 5, 10, 10, Qt::red);
        return image;
    }
    // The format is given explicitly, so content and extension can be made to disagree. EXPECT is
    // used because ASSERT cannot appear in a function that returns a value.
    QString file(const QString& name, const QImage& image, const char* format) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format)) << name.toStdString();
        return path;
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        // Closing is left to the destructor, which flushes the bytes before the caller gets the
        // path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QByteArray shownLogo() {
        return data.tbImpostazioni.field(registers::LogoRules::fieldName()).value().toByteArray();
    }
    QByteArray committedLogo() {
        db::Transaction reader(data.dbTrivola, db::TxMode::ReadCommitted);
        return db::Query(reader, QStringLiteral("select IM_LOGO from IMPOSTAZIONI"))
            .scalar()
            .toByteArray();
    }
    // A logo already saved, as a previous session left it.
    QByteArray saveOldLogo() {
        // Loading only posts the logo; the commit on the next line is what makes it the saved one.
        // The bytes returned are those read back from the database, so later comparisons do not
        // depend on how the file was encoded.
        EXPECT_TRUE(rules.loadFile(file(QStringLiteral("old.bmp"), picture(), "BMP"), 32));
        data.trTrivolaMain.commitRetaining();
        return committedLogo();
    }

    TestDatabase database;
    ScriptedPrompter user;
    TData data;
    QTemporaryDir dir;
    registers::LogoRules rules{data.tbImpostazioni, user};
};

TEST_F(LogoRulesTest, OnlyTheThreeExtensionsAsWrittenAreTaken) {
    const QImage image = picture();
    struct Case {
        const char* name;
        bool taken;
    };
    for (const Case& c :
         {Case{"logo.BMP", false}, Case{"FOTO.JPG", false}, Case{"logo.Jpeg", false},
          Case{"logo.png", false}, Case{"logo", false}, Case{"logo.bmp.txt", false},
          Case{"logo.bmp", true}, Case{"foto.jpg", true}, Case{"foto.jpeg", true}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // the content is a good picture every time: only the name decides
        const QString path =
            file(name, image, name.contains(u'j', Qt::CaseInsensitive) ? "JPEG" : "BMP");
        if (!c.taken) user.expectShow(kUnsupported, kPlainCaption);
        EXPECT_EQ(rules.loadFile(path, 32), c.taken);
        EXPECT_EQ(data.tbImpostazioni.state(), ds::State::Browse);
        EXPECT_EQ(!shownLogo().isEmpty(), c.taken);
        if (c.taken) {
            // Undoes the load so the next case starts without a logo. The rollback alone is not
            // enough: the dataset would go on showing the posted picture until it is refreshed.
            data.trTrivolaMain.rollbackRetaining();
            data.tbImpostazioni.refresh();
        }
    }
    user.expectFile(kDialog, QString());  // the dialog was cancelled
    EXPECT_FALSE(rules.load(32));
    EXPECT_TRUE(shownLogo().isEmpty());
}

// A bitmap file keeps its own depth whatever the screen's; a JPEG becomes a bitmap of the
// screen's depth: 8 bits on 256 colours or fewer, 24 bits above.
TEST_F(LogoRulesTest, BitmapsAreStoredAtTheirDepthAndJpegsAtTheScreens) {
    const QImage twoColours = picture();
    QImage indexed = twoColours.convertToFormat(QImage::Format_Indexed8);
    // The case of quattro.bmp depends on this: with 16 colours or fewer the library writes 4 bits
    // per pixel, whereas eightBitBmp writes the same picture with 8.
    ASSERT_LE(indexed.colorCount(), 16);
    struct Case {
        const char* name;
        QString path;
        bool gradient;
        int screenDepth;
        int storedBits;
        bool exactColours;
    };
    // Pairs with the same bitmap at two screen depths must give the same stored depth, while the
    // JPEGs follow the screen: 24 gives 24, 8 gives 8, and 4 is raised to 8. Exact colours are not
    // expected from JPEG, which is lossy, nor from the one-bit picture.
    const Case cases[] = {
        {"logo.bmp", file(QStringLiteral("logo.bmp"), twoColours, "BMP"), false, 32, 24, true},
        {"logo.bmp", file(QStringLiteral("logo.bmp"), twoColours, "BMP"), false, 8, 24, true},
        // a palette of only the colours it uses: still 8 bits, not 4
        {"otto.bmp", file(QStringLiteral("otto.bmp"), eightBitBmp(indexed)), false, 32, 8, true},
        {"otto.bmp", file(QStringLiteral("otto.bmp"), eightBitBmp(indexed)), false, 8, 8, true},
        {"quattro.bmp", file(QStringLiteral("quattro.bmp"), indexed, "BMP"), false, 32, 4, true},
        {"mono.bmp",
         file(QStringLiteral("mono.bmp"), twoColours.convertToFormat(QImage::Format_Mono), "BMP"),
         false, 32, 1, false},
        {"foto.jpg", file(QStringLiteral("foto.jpg"), twoColours, "JPEG"), false, 24, 24, false},
        {"foto.jpeg", file(QStringLiteral("foto.jpeg"), twoColours, "JPEG"), false, 8, 8, false},
        {"sfumato.jpg", file(QStringLiteral("sfumato.jpg"), picture(true), "JPEG"), true, 32, 24,
         false},
        {"sfumato.jpg", file(QStringLiteral("sfumato.jpg"), picture(true), "JPEG"), true, 4, 8,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.screenDepth));
        user.expectFile(kDialog, c.path);
        ASSERT_TRUE(rules.load(c.screenDepth));
        EXPECT_EQ(data.tbImpostazioni.state(), ds::State::Browse);  // posted

        const QByteArray stored = shownLogo();
        EXPECT_EQ(bitsPerPixel(stored), c.storedBits);
        const QImage back = QImage::fromData(stored, "BMP");
        ASSERT_FALSE(back.isNull());
        // Both pictures are 40 by 30, so one size serves the gradient cases as well.
        EXPECT_EQ(back.size(), twoColours.size());
        if (c.exactColours) {
            // The red block covers 5 to 14 in both directions, so (7, 7) falls inside it and (30,
            // 20) on the blue around it.
            EXPECT_EQ(back.pixel(7, 7), qRgb(255, 0, 0));
            EXPECT_EQ(back.pixel(30, 20), qRgb(0, 0, 255));
        }
    }
}

TEST_F(LogoRulesTest, UnreadablePictureIsRefusedAndEverythingStaysAsItWas) {
    const QByteArray old = saveOldLogo();
    QByteArray jpeg;
    {
        // The inner scope ends the buffer before jpeg is read below, so the array is complete when
        // the cases cut or copy it.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture().save(&buffer, "JPEG");
    }
    struct Case {
        const char* name;
        QByteArray content;
        const char* kind;
    };
    // The extension decides which format is expected and named in the message. That is why
    // finto.bmp, a perfectly good JPEG, is refused as an unreadable BMP.
    const Case cases[] = {
        {"rotto.bmp", QByteArray("questo non è un disegno"), "BMP"},
        {"vuoto.jpg", QByteArray(), "JPEG"},
        {"troncato.jpeg", jpeg.left(jpeg.size() / 3), "JPEG"},
        {"finto.bmp", jpeg, "BMP"},  // a JPEG under a bitmap's name
    };
    ds::Dataset& settings = data.tbImpostazioni;
    ds::Field& name = settings.field(QStringLiteral("IM_COMPAGNIA"));
    // An edit is left open on purpose: a refused logo must neither post nor cancel it, or the name
    // typed here would be saved too early or lost.
    settings.edit();
    name.setValue(QStringLiteral("Arcieri del Lago"));  // typed, not yet saved
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message carries the bare file name, although loadFile is given the full path.
        user.expectShow(QString::fromUtf8("Impossibile caricare il logo: il file \"%1\" non è "
                                          "un'immagine %2 leggibile.\rIl logo resta quello di "
                                          "prima.")
                            .arg(QString::fromLatin1(c.name), QString::fromLatin1(c.kind)),
                        QStringLiteral("Attenzione"));
        EXPECT_FALSE(rules.loadFile(file(QString::fromLatin1(c.name), c.content), 32));
        EXPECT_EQ(shownLogo(), old);
        EXPECT_EQ(settings.state(), ds::State::Edit);
        EXPECT_EQ(name.value(), QStringLiteral("Arcieri del Lago"));
    }
    EXPECT_EQ(committedLogo(), old);
}

TEST_F(LogoRulesTest, RemovingAsksAndNoChangesNothing) {
    const QByteArray old = saveOldLogo();
    const QString question = QStringLiteral("Elimiare il logo?");
    const QString caption = QStringLiteral("Eliminazione immagine");

    user.expectAsk(question, caption, ui::Button::No);
    EXPECT_FALSE(rules.clear());
    EXPECT_EQ(data.tbImpostazioni.state(), ds::State::Browse);
    EXPECT_EQ(shownLogo(), old);

    user.expectAsk(question, caption, ui::Button::Yes);
    EXPECT_TRUE(rules.clear());
    EXPECT_EQ(data.tbImpostazioni.state(), ds::State::Browse);
    // Removal stores a null rather than an empty value, and posts it at once.
    EXPECT_TRUE(data.tbImpostazioni.field(registers::LogoRules::fieldName()).isNull());
    EXPECT_EQ(committedLogo(), old);  // until the settings window's OK
}

TEST_F(LogoRulesTest, SettingsRoundKeepsTheOldLogoAfterAnnullaAndTheNewOneAfterOk) {
    const QByteArray old = saveOldLogo();
    const QString fresh = file(QStringLiteral("nuovo.jpg"), picture(true), "JPEG");
    // Annulla goes first because it has to leave the old logo in place for the OK round to
    // replace.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Annulla");
        user.expectFile(kDialog, fresh);
        runSettings(data, [&] {
            EXPECT_TRUE(rules.load(32));
            return ok;
        });
        // One check for both rounds: after Annulla the committed bytes must equal the old ones,
        // after OK they must differ.
        EXPECT_EQ(committedLogo() == old, !ok);
    }
    // The new logo is a JPEG loaded at a screen depth of 32, hence a 24-bit bitmap.
    EXPECT_EQ(bitsPerPixel(committedLogo()), 24);
}

}  // namespace
