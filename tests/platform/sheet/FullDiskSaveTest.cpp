#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/sheet/Workbook.h"
#include "support/SmallDisk.h"

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A workbook saved on a disk that fills up while it is written: the save says so, the file
// stays whole as it was, and nothing else is left in its folder.
class FullDiskSave : public ::testing::TestWithParam<const char*> {};

TEST_P(FullDiskSave, IsRefusedAndLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    SmallDisk disk(dir.path(), "size=256k");
    if (!disk.mounted()) GTEST_SKIP() << "a small file system needs root";
    const QString name = QStringLiteral("arcieri.") + QLatin1String(GetParam());
    const QString path = dir.filePath(name);
    ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(TRIVOLA_SAMPLES)).filePath(name), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = contentOf(path);
    disk.fill();

    auto book = sheet::Workbook::open(path);
    // enough new text that the saved file cannot fit in what is left
    for (int row = 2; row <= 200; ++row)
        book->sheet(1).write(row, 2, QStringLiteral("COGNOME %1 ").arg(row).repeated(40));
    try {
        book->save();
        FAIL() << "saved on a full disk";
    } catch (const sheet::SheetError& e) {
        EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
    }
    EXPECT_EQ(contentOf(path), before);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("pieno"));
    EXPECT_EQ(left, QStringList{name});
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDiskSave, ::testing::Values("xls", "xlsx"));

}  // namespace
