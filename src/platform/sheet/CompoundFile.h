#pragma once

// The compound document format (the "OLE2" container of .xls, .doc and their kin): a small file
// system inside one file, of fixed-size sectors chained through a table, with a directory of
// storages (folders) and streams (files). Read whole into a tree and written back from one.
//
// Everything a document declares (sector numbers, chains, sizes, the directory's links) is held
// to the document's own size before it is used: a damaged or crafted file ends in an Error with
// a reason in Italian, never in a wild read, an endless walk or an allocation beyond a small
// multiple of the file.

#include <QByteArray>
#include <QString>
#include <vector>

namespace sheet::cfb {

struct Error {
    QString reason;
};

struct Entry {
    QString name;
    bool storage = false;
    QByteArray classId;  // 16 bytes (all zero when the writer set none)
    quint32 stateBits = 0;
    quint64 created = 0;  // FILETIME, kept as found
    quint64 modified = 0;
    QByteArray data;              // a stream's bytes
    std::vector<Entry> children;  // a storage's, in the directory's order

    // The direct child with this name (compared without case, as the format does), or nullptr.
    const Entry* child(const QString& name) const;
    Entry* child(const QString& name);
};

// The root storage (named "Root Entry") with everything under it. Throws Error.
Entry read(const QByteArray& document);

// A document holding the tree under root: version 3 (512-byte sectors) unless sector4096 asks
// for version 4. Streams shorter than 4096 bytes go in the mini stream, as the format wants.
// Throws Error for a tree the format cannot hold (a name longer than 31 characters, two
// siblings with the same name).
QByteArray write(const Entry& root, bool sector4096 = false);

}  // namespace sheet::cfb
