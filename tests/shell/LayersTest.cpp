#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "core/Data.h"
#include "core/MainForm.h"
#include "shell/Shell.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

namespace {

// The folders of src/ from the bottom up. A folder may use what lies below it, never what lies
// beside or above it: two features on one level know nothing of each other. The platform's
// folders have their own order (0.0 to 0.3, written here as tenths): the report engine shows
// its preview through the shared widgets, which edit the record set, which reads the database;
// the spreadsheet engine stands apart from all of them.
struct Layer {
    const char* folder;
    int level;
};
constexpr Layer Layers[] = {
    {"platform/db", 0},      {"platform/sheet", 0},   {"platform/dataset", 1},
    {"platform/ui", 2},      {"platform/report", 3},  {"core", 10},
    {"registers", 20},       {"competition", 30},     {"scoring", 40},
    {"federation", 50},      {"reports", 50},         {"web", 50},
    {"shell", 60},           {"app", 70},             {"cli", 70},
};

// "platform/ui/Prompter.h" and "core/Data.h" alike: the layer is the platform's own folder
// there, the first folder elsewhere.
QString layerFolder(const QString& path) {
    const QString first = path.section(QLatin1Char('/'), 0, 0);
    if (first != QLatin1String("platform")) return first;
    return path.section(QLatin1Char('/'), 0, 1);
}

int levelOf(const QString& folder) {
    for (const Layer& l : Layers)
        if (folder == QLatin1String(l.folder)) return l.level;
    return -1;
}

// Whether a file may include a header of another folder: only one that lies below its own.
bool mayUse(const QString& file, const QString& header) {
    const QString folder = layerFolder(file);
    const QString used = layerFolder(header);
    return folder == used || levelOf(used) < levelOf(folder);
}

TEST(Layers, ThePlatformFoldersKeepTheirOrder) {
    struct Case {
        const char* name;
        const char* file;
        const char* header;
        bool allowed;
    };
    const Case cases[] = {
        {"the widgets edit the record set", "platform/ui/DataControls.h",
         "platform/dataset/Dataset.h", true},
        {"the record set reads the database", "platform/dataset/Dataset.h", "platform/db/Query.h",
         true},
        {"the preview shows through the widgets", "platform/report/PreviewWindow.h",
         "platform/ui/Prompter.h", true},
        {"the database knows no record set", "platform/db/Query.h", "platform/dataset/Field.h",
         false},
        {"the record set knows no widget", "platform/dataset/Dataset.h", "platform/ui/Prompter.h",
         false},
        {"the widgets know no report", "platform/ui/Colors.h", "platform/report/Style.h", false},
        {"the spreadsheets stand apart from the database", "platform/sheet/Workbook.h",
         "platform/db/Error.h", false},
        {"the database stands apart from the spreadsheets", "platform/db/Error.h",
         "platform/sheet/Workbook.h", false},
        {"the data module uses every platform folder", "core/Data.h",
         "platform/report/Layout.h", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayUse(QString::fromLatin1(c.file), QString::fromLatin1(c.header)), c.allowed)
            << c.name;
}

TEST(Layers, EveryFolderUsesOnlyWhatLiesBelowIt) {
    const QDir src(QStringLiteral(TRIVOLA_SOURCE_DIR "/src"));
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z]+(?:/[a-z]+)?)/"),
                                     QRegularExpression::MultilineOption);
    QStringList wrong;
    QStringList unknown;
    int files = 0;
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = src.relativeFilePath(path);
        const QString folder = layerFolder(relative);
        const int level = levelOf(folder);
        if (level < 0) {
            unknown << relative;
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString used = layerFolder(m.next().captured(1));
            if (used == folder) continue;
            const int usedLevel = levelOf(used);
            if (usedLevel < 0) continue;  // a library's own header folder, e.g. "firebird/"
            if (usedLevel >= level) wrong << relative + QStringLiteral(" → ") + used;
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(unknown.isEmpty()) << "folders with no place among the layers: "
                                   << unknown.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << "uses beside or above: "
                                 << wrong.join(QStringLiteral("\n")).toStdString();
}

// The registers give their own windows; the competitions and the settings (whose designer
// buttons reach the printouts) come from the windows above the features.
TEST(Shell, GivesTheCompetitionsAndTheSettings) {
    TestDatabase database;
    QTemporaryDir dir;
    TData data(database.path());
    data.DataModuleCreate();
    TMainForm main(dir.path());
    main.setData(&data);
    shell::install(main, data);
    for (QAction* a : {main.ElencoGare, main.NewGara, main.Impostazioni})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    main.NewGara->trigger();
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 1);
}

}  // namespace
