#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <list>
#include <memory>

#include "platform/sheet/SheetError.h"

typedef struct zip zip_t;

namespace sheet {

// A zip container (.xlsx, .ods) through libzip. Changes are kept until commit(), which writes the
// whole archive to a temporary file in the same folder and then puts it in place of the file;
// an archive destroyed without commit() leaves the file as it was.
//
// What an archive gives out is bounded, whatever its directory claims: its parts together unpack
// to at most 64 times the file's size (but 32 MB always, and never more than 256 MB), and a part
// that would pass that is refused before it is read. Spreadsheet XML compresses some 10 to 25
// times; only a file made to hurt goes much further. The largest file this program reads for
// real is a federation register of some 25,000 archers in 24 columns: saved by a spreadsheet
// program it unpacks to about 25 MB (.xlsx) or 60 MB (.ods, some 2,400 bytes a row) out of 2.5
// to 3.5 MB, well within its budget.
// The XML read out of it is bounded too, in tokens (an element's start or end, a run of text;
// an attribute counts three): at most 8 for each byte of the file (but 4 million always). A
// spreadsheet program writes about one token for each byte of its file; XML packed with empty
// elements, many times more, and it is the tokens that take the time. So a file of 1 MB is read or
// refused in a second or two. Messages name the file by its name alone, as every message about a
// spreadsheet does.
class ZipArchive {
  public:
    static constexpr qint64 kMinBudget = 32 * 1024 * 1024;
    static constexpr qint64 kMaxBudget = 256 * 1024 * 1024;
    static constexpr qint64 kMaxRatio = 64;
    static constexpr qint64 kMinTokens = 4'000'000;
    static constexpr qint64 kTokensPerByte = 8;

    enum class Mode { Read, Write, Create };
    // A missing, unreadable or broken archive is a SheetError. Create starts an empty archive
    // (an existing file of that name is replaced at commit()).
    ZipArchive(const QString& path, Mode mode);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const QString& path() const { return m_path; }
    // The file's name without its folder, as messages name it.
    const QString& fileName() const { return m_fileName; }
    bool contains(const QString& name) const;
    // An entry's bytes, read in pieces; a missing, damaged or too large entry is a SheetError.
    QByteArray read(const QString& name) const;
    // Adds the entry or replaces its bytes.
    void replace(const QString& name, const QByteArray& data);
    void commit();

  private:
    friend class XmlPart;
    class Entry;
    // An entry opened for reading in pieces (the checks of read() made first).
    std::unique_ptr<Entry> open(const QString& name) const;
    [[noreturn]] void tooLarge(const QString& name) const;

    QString m_path;
    QString m_fileName;
    zip_t* m_zip = nullptr;
    std::list<QByteArray> m_pending;  // libzip reads the new bytes only when it writes
    qint64 m_allowed = 0;             // what its parts may unpack to in all
    mutable qint64 m_budget = 0;      // what may still be read out of it
    qint64 m_allowedTokens = 0;
    mutable qint64 m_tokens = 0;  // the XML tokens that may still be read out of it
};

// A part that cannot be read as it is: its packed bytes are damaged, or it is not well-formed
// XML. A reader may do without a part it only needs for looks (the cell formats of an .xlsx) and
// go on; a part past a limit is a plain SheetError, never this, so that no limit is given up.
class DamagedPart : public SheetError {
  public:
    using SheetError::SheetError;
};

// One XML part of an archive, parsed as it is unpacked: never held whole in memory. A part that
// declares a document type is refused at once (no spreadsheet format has one, and its entities
// can multiply a small file into gigabytes), as is a part past the archive's limits or broken
// XML; every refusal is a SheetError that names the file and the part.
// Before the XML reader sees a byte, the bytes are looked over for the shapes whose cost grows
// faster than their size in the reader (it compares each attribute with the others of its
// element, and looks a prefix up through every namespace declared around it): an element with
// more than kMaxAttributes attributes (namespace declarations aside), elements nested more than
// kMaxDepth deep, more than kMaxNamespaces namespace declarations in force at once, an attribute
// longer than kMaxAttributeBytes or a text (or comment) longer than kMaxTextBytes, which the reader
// holds whole, is refused there, at the cost of one look at each byte. Spreadsheet programs write
// far less (some 15 attributes to an element at most, LibreOffice declares some 40 namespaces on
// its root, an .ods nests some 10 deep), and no text or attribute longer than a cell's text written
// out as character references.
class XmlPart {
  public:
    static constexpr int kMaxAttributes = 64;
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxNamespaces = 128;
    static constexpr qint64 kMaxAttributeBytes = 512 * 1024;
    static constexpr qint64 kMaxTextBytes = 1024 * 1024;

    XmlPart(const ZipArchive& zip, const QString& name);
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // Reads the next token: false at the end of the part.
    bool next();
    // Reads to the end of the current element, all it holds unread.
    void skipElement();
    QXmlStreamReader& xml() { return m_xml; }
    // Refuses the part as damaged (a DamagedPart): `why` is an Italian clause ("il foglio rId3
    // non ha una parte"); without one, the XML reader's error, in Italian with its own words after.
    [[noreturn]] void broken(const QString& why = {}) const;

  private:
    class Guard;
    class Device;
    const ZipArchive& m_zip;
    QString m_name;
    std::unique_ptr<Device> m_device;
    QXmlStreamReader m_xml;
};

}  // namespace sheet
