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
#include <optional>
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

// One stream right under the root, read alone: std::nullopt when the root holds no stream of
// that name. Only what leads to it is looked at (the header, the table of sectors, the directory,
// and the mini stream when the stream lies there), so a damage elsewhere (a properties stream
// whose chain is broken, overlaps another or leaves the file) does not hide it. It is read as
// the readers in wide use read it: a table sector cut short by a trimmed copy reads as far as it
// goes, and a stream whose chain ends (or breaks) before its declared size is what its chain
// holds; the format's checks that bound memory and time stay (no sector twice, nothing sized
// past the file). Throws Error when even the directory cannot be read.
std::optional<QByteArray> readStream(const QByteArray& document, const QString& name);

// A document holding the tree under root: version 3 (512-byte sectors) unless sector4096 asks
// for version 4. Streams shorter than 4096 bytes go in the mini stream, as the format wants.
// Throws Error for a tree the format cannot hold (a name longer than 31 characters, two
// siblings with the same name).
QByteArray write(const Entry& root, bool sector4096 = false);

}  // namespace sheet::cfb
