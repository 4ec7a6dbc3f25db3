#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/db/ReplaceFile.h"

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(assente)");
}

// The new file takes the old one's name whether or not there was one; when it cannot, the old
// one stays as it was and the reason is given.
TEST(ReplaceFile, TakesTheNameOrLeavesEverythingAsItWas) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copia città.fbk"));
    const QString partial = target + QStringLiteral(".parziale");

    put(partial, "prima");
    EXPECT_EQ(db::replaceFile(partial, target), QString());
    EXPECT_EQ(content(target), QByteArray("prima"));
    EXPECT_FALSE(QFile::exists(partial));

    put(partial, "seconda");
    EXPECT_EQ(db::replaceFile(partial, target), QString());
    EXPECT_EQ(content(target), QByteArray("seconda"));
    EXPECT_FALSE(QFile::exists(partial));

    EXPECT_FALSE(db::replaceFile(partial, target).isEmpty());  // nothing to put in place
    EXPECT_EQ(content(target), QByteArray("seconda"));

#ifdef Q_OS_WIN
    // Windows keeps a file another program holds open: the replacement is refused, whole
    {
        QFile held(target);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        put(partial, "terza");
        EXPECT_FALSE(db::replaceFile(partial, target).isEmpty());
        EXPECT_EQ(content(target), QByteArray("seconda"));
        EXPECT_EQ(content(partial), QByteArray("terza"));
    }
#endif
}

}  // namespace
