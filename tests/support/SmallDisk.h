#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// A small file system of its own (tmpfs) for as long as it lives, where the disk can be full or
// read-only; mounting needs root, so a test that needs it skips otherwise.
class SmallDisk {
  public:
    explicit SmallDisk(const QString& path, const char* options) : m_path(path.toLocal8Bit()) {
        m_mounted = ::mount("trivola-test", m_path.constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Fills what is left of the disk, or that many bytes of it.
    void fill(qint64 bytes = -1) const {
        QFile filler(QDir(QString::fromLocal8Bit(m_path)).filePath(QStringLiteral("pieno")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(512, 'x');
        for (qint64 written = 0; bytes < 0 || written < bytes; written += block.size())
            if (filler.write(block) != block.size()) break;
    }
    void makeReadOnly() const {
        ASSERT_EQ(
            ::mount("trivola-test", m_path.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
            0);
    }

  private:
    QByteArray m_path;
    bool m_mounted = false;
};
