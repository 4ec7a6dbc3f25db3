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
// beside or above it: two features on one level know nothing of each other.
struct Layer {
    const char* folder;
    int level;
};
constexpr Layer Layers[] = {
    {"platform", 0},   {"core", 1},    {"registers", 2}, {"competition", 3}, {"scoring", 4},
    {"federation", 5}, {"reports", 5}, {"web", 5},       {"shell", 6},       {"app", 7},
    {"cli", 7},
};

int levelOf(const QString& folder) {
    for (const Layer& l : Layers)
        if (folder == QLatin1String(l.folder)) return l.level;
    return -1;
}

TEST(Layers, EveryFolderUsesOnlyWhatLiesBelowIt) {
    const QDir src(QStringLiteral(TRIVOLA_SOURCE_DIR "/src"));
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z]+)/"),
                                     QRegularExpression::MultilineOption);
    QStringList wrong;
    QStringList unknown;
    int files = 0;
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = src.relativeFilePath(path);
        const QString folder = relative.section(QLatin1Char('/'), 0, 0);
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
            const QString used = m.next().captured(1);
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
