#pragma once

#include <QByteArray>
#include <QString>
#include <list>

typedef struct zip zip_t;

namespace sheet {

// A zip container (.xlsx, .ods) through libzip. Changes are kept until commit(), which writes the
// whole archive to a temporary file in the same folder and then puts it in place of the file;
// an archive destroyed without commit() leaves the file as it was.
class ZipArchive {
  public:
    enum class Mode { Read, Write, Create };
    // A missing, unreadable or broken archive is a SheetError. Create starts an empty archive
    // (an existing file of that name is replaced at commit()).
    ZipArchive(const QString& path, Mode mode);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool contains(const QString& name) const;
    // An entry's bytes; a missing or damaged entry is a SheetError.
    QByteArray read(const QString& name) const;
    // Adds the entry or replaces its bytes.
    void replace(const QString& name, const QByteArray& data);
    void commit();

  private:
    QString m_path;
    zip_t* m_zip = nullptr;
    std::list<QByteArray> m_pending;  // libzip reads the new bytes only when it writes
};

}  // namespace sheet
