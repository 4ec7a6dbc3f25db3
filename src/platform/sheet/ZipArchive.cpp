#include "ZipArchive.h"

#include <zip.h>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "platform/sheet/SheetError.h"
#include "platform/sheet/SheetLimits.h"

namespace sheet {

namespace {

QString zipError(zip_t* zip) {
    return QString::fromLocal8Bit(zip_strerror(zip));
}

// libzip's and Qt's own words, in English, after the Italian sentence that says what they mean.
QString technical(const QString& reason) {
    return QStringLiteral(" Dettaglio tecnico: %1").arg(reason.trimmed());
}

constexpr qint64 kPiece = 64 * 1024;

}  // namespace

// An entry being unpacked: each piece is counted against the archive's budget, so that an entry
// whose directory understates its size is stopped all the same.
class ZipArchive::Entry {
  public:
    Entry(const ZipArchive& zip, const QString& name, zip_file_t* file)
        : m_zip(zip), m_name(name), m_file(file) {}
    ~Entry() { zip_fclose(m_file); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Up to max bytes; 0 at the end. Past the budget or damaged: a SheetError.
    qint64 read(char* data, qint64 max) {
        const zip_int64_t got = zip_fread(m_file, data, static_cast<zip_uint64_t>(max));
        if (got < 0)
            throw DamagedPart(QString::fromUtf8("Il file %1 è danneggiato: la parte %2 non si "
                                                "riesce a decomprimere.")
                                  .arg(m_zip.m_fileName, m_name) +
                              technical(QString::fromLocal8Bit(zip_file_strerror(m_file))));
        m_zip.m_budget -= got;
        if (m_zip.m_budget < 0) m_zip.tooLarge(m_name);
        return got;
    }

  private:
    const ZipArchive& m_zip;
    QString m_name;
    zip_file_t* m_file;
};

ZipArchive::ZipArchive(const QString& path, Mode mode)
    : m_path(path), m_fileName(QFileInfo(path).fileName()) {
    const int flags = mode == Mode::Read    ? ZIP_RDONLY
                      : mode == Mode::Write ? 0
                                            : ZIP_CREATE | ZIP_TRUNCATE;
#ifdef Q_OS_WIN
    // the name as UTF-16, which every Windows file name is, rather than the ANSI code page
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* source =
        zip_source_win32w_create(reinterpret_cast<const wchar_t*>(path.utf16()), 0, -1, &e);
    m_zip = source ? zip_open_from_source(source, flags, &e) : nullptr;
    if (source && !m_zip) zip_source_free(source);
    if (!m_zip) {
#else
    int error = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), flags, &error);
    if (!m_zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
#endif
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw SheetError(QString::fromUtf8("Il file %1 non è un foglio di calcolo leggibile: non è "
                                           "un archivio compresso integro.")
                             .arg(m_fileName) +
                         technical(why));
    }
    const qint64 size = QFileInfo(path).size();
    qint64 byRatio = kMaxBudget;
    if (!checkedMultiply(size, kMaxRatio, byRatio)) byRatio = kMaxBudget;
    m_allowed = std::clamp(byRatio, kMinBudget, kMaxBudget);
    m_budget = m_allowed;
    qint64 tokens = 0;
    if (!checkedMultiply(size, kTokensPerByte, tokens)) tokens = std::numeric_limits<qint64>::max();
    m_allowedTokens = std::max(tokens, kMinTokens);
    m_tokens = m_allowedTokens;
}

ZipArchive::~ZipArchive() {
    if (m_zip) zip_discard(m_zip);
}

bool ZipArchive::contains(const QString& name) const {
    return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
}

void ZipArchive::tooLarge(const QString& name) const {
    throw SheetError(QString::fromUtf8("Il file %1 non si può leggere: la parte %2, da sola o con "
                                       "le altre, si espande a più di %3 MB, troppi per un file "
                                       "compresso di queste dimensioni.")
                         .arg(m_fileName, name)
                         .arg(m_allowed / (1024 * 1024)));
}

std::unique_ptr<ZipArchive::Entry> ZipArchive::open(const QString& name) const {
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, utf8.constData(), 0, &st) != 0)
        throw SheetError(
            QString::fromUtf8("Il file %1 è incompleto: manca la parte %2.").arg(m_fileName, name));
    // what the directory claims is only believed when it is small: the pieces are counted anyway
    if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(m_budget)) tooLarge(name);
    zip_file_t* file = zip_fopen(m_zip, utf8.constData(), 0);
    if (!file)
        throw DamagedPart(
            QString::fromUtf8("Il file %1 è danneggiato: la parte %2 non si riesce ad aprire.")
                .arg(m_fileName, name) +
            technical(zipError(m_zip)));
    return std::make_unique<Entry>(*this, name, file);
}

QByteArray ZipArchive::read(const QString& name) const {
    const std::unique_ptr<Entry> entry = open(name);
    QByteArray data;
    for (;;) {
        const qsizetype at = data.size();
        data.resize(at + kPiece);
        const qint64 got = entry->read(data.data() + at, kPiece);
        data.resize(at + got);
        if (got == 0) break;
    }
    return data;
}

void ZipArchive::replace(const QString& name, const QByteArray& data) {
    m_pending.push_back(data);
    const QByteArray& kept = m_pending.back();
    zip_source_t* source = zip_source_buffer(m_zip, kept.constData(), kept.size(), 0);
    if (!source || zip_file_add(m_zip, name.toUtf8().constData(), source,
                                ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        if (source) zip_source_free(source);
        throw SheetError(QStringLiteral("Impossibile scrivere il file %1.").arg(m_fileName) +
                         technical(zipError(m_zip)));
    }
}

void ZipArchive::commit() {
    // libzip writes a temporary file beside the archive and renames it over the archive
    if (zip_close(m_zip) != 0)
        throw SheetError(QStringLiteral("Impossibile salvare il file %1.").arg(m_fileName) +
                         technical(zipError(m_zip)));
    m_zip = nullptr;
    m_pending.clear();
}

// Looks the bytes of a part over before the XML reader gets them, for the shapes that cost the
// reader more than their size (see XmlPart). It knows just enough of XML to tell markup from
// text: tags, their attributes and quoted values, comments, CDATA sections, processing
// instructions and declarations; whatever it misreads in broken XML the reader refuses anyway.
class XmlPart::Guard {
  public:
    // The attributes seen since the last call (declarations included).
    qint64 takeAttributes() { return std::exchange(m_attributesSeen, 0); }

    // Empty while within the limits; else what was too much, as an Italian clause.
    QString look(const char* data, qint64 size) {
        for (qint64 i = 0; i < size; ++i) {
            if (m_width == Width::Unknown) {
                // XML in UTF-16 starts with its byte-order mark or with "<" as two bytes
                m_first[m_seen++] = data[i];
                if (m_seen < 2) continue;
                const char a = m_first[0], b = m_first[1];
                m_width = (a == '\xFF' && b == '\xFE') || (a == '<' && b == 0)   ? Width::Utf16LE
                          : (a == '\xFE' && b == '\xFF') || (a == 0 && b == '<') ? Width::Utf16BE
                                                                                 : Width::Bytes;
                if (m_width == Width::Bytes && (!step(a) || !step(b))) return m_refusal;
                if (m_width != Width::Bytes && !unit(a, b)) return m_refusal;
                continue;
            }
            if (m_width == Width::Bytes) {
                if (!step(data[i])) return m_refusal;
            } else if (m_half) {
                m_half = false;
                if (!unit(m_pending, data[i])) return m_refusal;
            } else {
                m_pending = data[i];
                m_half = true;
            }
        }
        return {};
    }

  private:
    enum class Width { Unknown, Bytes, Utf16LE, Utf16BE };

    // One UTF-16 code unit from its two bytes in file order: markup is all ASCII, and any other
    // character is text to the guard.
    bool unit(char first, char second) {
        const auto low = static_cast<unsigned char>(m_width == Width::Utf16LE ? first : second);
        const auto high = static_cast<unsigned char>(m_width == Width::Utf16LE ? second : first);
        return step(high == 0 && low < 0x80 ? static_cast<char>(low) : 'x');
    }

    enum class State {
        Text,
        Open,         // after '<'
        Bang,         // after "<!"
        Comment,      // <!-- ... -->
        CData,        // <![CDATA[ ... ]]>
        Declaration,  // <!DOCTYPE ...>, with its [subset]
        Instruction,  // <? ... ?>
        Name,         // the element's name
        Tag,          // between attributes
        Attribute,    // an attribute's name
        AfterName,    // between an attribute's name and its '='
        BeforeValue,  // between '=' and the quote
        Value,        // inside the quotes
        Slash,        // a '/' inside a start tag
        End,          // </name ...>
    };

    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool refuse(const QString& why) {
        m_refusal = why;
        return false;
    }

    bool startElement() {
        if (static_cast<int>(m_open.size()) >= kMaxDepth)
            return refuse(
                QString::fromUtf8("ha elementi annidati per più di %1 livelli").arg(kMaxDepth));
        m_attributes = 0;
        m_declarations = 0;
        m_state = State::Name;
        return true;
    }

    bool attribute() {
        m_state = State::BeforeValue;
        ++m_attributesSeen;
        if (m_attributeName == "xmlns" || m_attributeName.startsWith("xmlns:")) {
            ++m_declarations;
            if (++m_namespaces > kMaxNamespaces)
                return refuse(QString::fromUtf8("dichiara più di %1 spazi dei nomi (xmlns) "
                                                "in vigore insieme")
                                  .arg(kMaxNamespaces));
        } else if (++m_attributes > kMaxAttributes) {
            return refuse(
                QString::fromUtf8("ha un elemento con più di %1 attributi").arg(kMaxAttributes));
        }
        return true;
    }

    // One more byte of a text, comment, CDATA section or instruction, which the reader holds
    // whole before it gives it out.
    bool text() {
        if (++m_textBytes > kMaxTextBytes)
            return refuse(QString::fromUtf8("ha un testo di più di %1 KB di seguito")
                              .arg(kMaxTextBytes / 1024));
        return true;
    }

    void closeEmpty() {
        m_namespaces -= m_declarations;
        m_state = State::Text;
    }

    bool step(char c) {
        switch (m_state) {
            case State::Text:
                if (c == '<') {
                    m_state = State::Open;
                    m_textBytes = 0;
                    return true;
                }
                return text();
            case State::Open:
                if (c == '/') {
                    m_state = State::End;
                    return true;
                }
                if (c == '!') {
                    m_marker.clear();
                    m_state = State::Bang;
                    return true;
                }
                if (c == '?') {
                    m_last = 0;
                    m_state = State::Instruction;
                    return true;
                }
                return startElement();
            case State::Bang:
                m_marker += c;
                if (m_marker == "--") {
                    m_last = m_beforeLast = 0;
                    m_state = State::Comment;
                } else if (m_marker == "[CDATA[") {
                    m_last = m_beforeLast = 0;
                    m_state = State::CData;
                } else if (!QByteArray("--").startsWith(m_marker) &&
                           !QByteArray("[CDATA[").startsWith(m_marker)) {
                    m_subset = false;
                    m_state = State::Declaration;
                    return step(c);
                }
                return true;
            case State::Comment:
            case State::CData: {
                if (!text()) return false;
                const char closing = m_state == State::Comment ? '-' : ']';
                if (c == '>' && m_last == closing && m_beforeLast == closing) m_state = State::Text;
                m_beforeLast = m_last;
                m_last = c;
                return true;
            }
            case State::Declaration:
                if (c == '[') m_subset = true;
                if (c == ']') m_subset = false;
                if (c == '>' && !m_subset) m_state = State::Text;
                return true;
            case State::Instruction:
                if (!text()) return false;
                if (c == '>' && m_last == '?') m_state = State::Text;
                m_last = c;
                return true;
            case State::Name:
                if (space(c)) m_state = State::Tag;
                if (c == '/') m_state = State::Slash;
                if (c == '>') {
                    m_open.push_back(m_declarations);
                    m_state = State::Text;
                }
                return true;
            case State::Tag:
                if (space(c)) return true;
                if (c == '/') {
                    m_state = State::Slash;
                } else if (c == '>') {
                    m_open.push_back(m_declarations);
                    m_state = State::Text;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                    m_valueBytes = 0;
                    m_state = State::Value;
                } else if (c == '=') {
                    m_attributeName.clear();
                    return attribute();
                } else {
                    m_attributeName = QByteArray(1, c);
                    m_state = State::Attribute;
                }
                return true;
            case State::Attribute:
            case State::AfterName:
                if (c == '=') return attribute();
                if (space(c)) {
                    m_state = State::AfterName;
                } else if (m_state == State::AfterName) {
                    m_state = State::Tag;
                    return step(c);
                } else if (m_attributeName.size() < 6) {
                    m_attributeName += c;  // "xmlns:" and the prefix after it are one case
                }
                return true;
            case State::BeforeValue:
                if (c == '"' || c == '\'') {
                    m_quote = c;
                    m_valueBytes = 0;
                    m_state = State::Value;
                } else if (!space(c)) {
                    m_state = State::Tag;
                    return step(c);
                }
                return true;
            case State::Value:
                if (c == m_quote) {
                    m_state = State::Tag;
                } else if (++m_valueBytes > kMaxAttributeBytes) {
                    return refuse(QString::fromUtf8("ha un attributo lungo più di %1 KB")
                                      .arg(kMaxAttributeBytes / 1024));
                }
                return true;
            case State::Slash:
                if (c == '>') {
                    closeEmpty();
                    return true;
                }
                m_state = State::Tag;
                return step(c);
            case State::End:
                if (c == '>') {
                    if (!m_open.empty()) {
                        m_namespaces -= m_open.back();
                        m_open.pop_back();
                    }
                    m_state = State::Text;
                }
                return true;
        }
        return true;
    }

    Width m_width = Width::Unknown;
    char m_first[2] = {0, 0};
    int m_seen = 0;
    char m_pending = 0;  // the first byte of a code unit split between two pieces
    bool m_half = false;
    State m_state = State::Text;
    std::vector<int> m_open;  // of each element open, the namespaces it declares
    int m_attributes = 0;     // of the start tag being read, besides its declarations
    int m_declarations = 0;   // of namespaces, in the start tag being read
    int m_namespaces = 0;     // declared by the elements open and the tag being read
    qint64 m_attributesSeen = 0;
    QByteArray m_attributeName;  // its first characters, enough to tell "xmlns" and "xmlns:"
    QByteArray m_marker;         // after "<!"
    char m_quote = 0;
    qint64 m_valueBytes = 0;
    qint64 m_textBytes = 0;  // since the last markup
    char m_last = 0;
    char m_beforeLast = 0;
    bool m_subset = false;
    QString m_refusal;
};

// The entry as a sequential device, so that the XML reader pulls it in pieces, each looked over
// by the guard first. A refusal raised while unpacking cannot cross Qt's reading code: it is kept
// and thrown again by XmlPart.
class XmlPart::Device : public QIODevice {
  public:
    Device(std::unique_ptr<ZipArchive::Entry> entry, const ZipArchive& zip, const QString& name)
        : m_entry(std::move(entry)), m_zip(zip), m_name(name) {
        QIODevice::open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    const std::exception_ptr& failure() const { return m_failure; }
    qint64 takeAttributes() { return m_guard.takeAttributes(); }

  protected:
    qint64 readData(char* data, qint64 max) override {
        if (m_failure) return -1;
        try {
            const qint64 got = m_entry->read(data, std::min(max, kPiece));
            if (const QString why = m_guard.look(data, got); !why.isEmpty())
                throw SheetError(QString::fromUtf8("Il file %1 non si può leggere: la parte %2 "
                                                   "%3, più di quanto un foglio di calcolo "
                                                   "scriva.")
                                     .arg(m_zip.fileName(), m_name, why));
            return got;
        } catch (const SheetError&) {
            m_failure = std::current_exception();
            return -1;
        } catch (const std::bad_alloc&) {
            m_failure = std::current_exception();
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::unique_ptr<ZipArchive::Entry> m_entry;
    const ZipArchive& m_zip;
    QString m_name;
    Guard m_guard;
    std::exception_ptr m_failure;
};

XmlPart::XmlPart(const ZipArchive& zip, const QString& name)
    : m_zip(zip), m_name(name), m_device(std::make_unique<Device>(zip.open(name), zip, name)) {
    m_xml.setDevice(m_device.get());
}

XmlPart::~XmlPart() = default;

bool XmlPart::next() {
    // an attribute costs the reader about what three tokens do
    m_zip.m_tokens -= 1 + 3 * m_device->takeAttributes();
    if (m_zip.m_tokens < 0)
        throw SheetError(QString::fromUtf8("Il file %1 non si può leggere: la parte %2, da sola o "
                                           "con le altre, contiene più di %3 milioni di elementi "
                                           "(ogni attributo conta per tre), troppi per un file di "
                                           "queste dimensioni.")
                             .arg(m_zip.fileName(), m_name)
                             .arg(m_zip.m_allowedTokens / 1'000'000));
    m_xml.readNext();
    // a refusal, not damage: no reader may do without the part and go on
    if (m_xml.tokenType() == QXmlStreamReader::DTD)
        throw SheetError(QString::fromUtf8("Il file %1 non si può leggere: la parte %2 dichiara un "
                                           "tipo di documento, che un foglio di calcolo non ha.")
                             .arg(m_zip.fileName(), m_name));
    if (!m_xml.atEnd()) return true;
    if (m_xml.hasError()) broken();
    return false;
}

void XmlPart::skipElement() {
    for (int depth = 1; depth > 0 && next();) {
        if (m_xml.isStartElement()) ++depth;
        if (m_xml.isEndElement()) --depth;
    }
}

void XmlPart::broken(const QString& why) const {
    if (m_device->failure()) std::rethrow_exception(m_device->failure());
    if (!why.isEmpty())
        throw DamagedPart(QString::fromUtf8("Il file %1 è danneggiato: la parte %2 %3.")
                              .arg(m_zip.fileName(), m_name, why));
    const QString where =
        QStringLiteral("riga %1, colonna %2").arg(m_xml.lineNumber()).arg(m_xml.columnNumber());
    const QString what =
        m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
            ? QString::fromUtf8(
                  "la parte %1 si interrompe prima della fine (%2): il file è forse "
                  "troncato.")
            : QString::fromUtf8("la parte %1 non è un testo XML corretto (%2).");
    throw DamagedPart(QString::fromUtf8("Il file %1 è danneggiato: ").arg(m_zip.fileName()) +
                      what.arg(m_name, where) + technical(m_xml.errorString()));
}

}  // namespace sheet
