#include "ZipArchive.h"

#include <zip.h>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <limits>
#include <optional>

#include "platform/sheet/SheetError.h"
#include "platform/sheet/SheetLimits.h"

namespace sheet {

namespace {

QString zipError(zip_t* zip) {
    return QString::fromLocal8Bit(zip_strerror(zip));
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
            throw SheetError(
                QString::fromUtf8("Il file %1 è danneggiato: la parte %2 non si legge "
                                  "(%3)")
                    .arg(m_zip.m_path, m_name, QString::fromLocal8Bit(zip_file_strerror(m_file))));
        m_zip.m_budget -= got;
        if (m_zip.m_budget < 0) m_zip.tooLarge(m_name);
        return got;
    }

  private:
    const ZipArchive& m_zip;
    QString m_name;
    zip_file_t* m_file;
};

ZipArchive::ZipArchive(const QString& path, Mode mode) : m_path(path) {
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
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato o non è un foglio di calcolo "
                                           "leggibile (%2)")
                             .arg(path, why));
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
                                       "compresso di queste dimensioni")
                         .arg(m_path, name)
                         .arg(m_allowed / (1024 * 1024)));
}

std::unique_ptr<ZipArchive::Entry> ZipArchive::open(const QString& name) const {
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, utf8.constData(), 0, &st) != 0)
        throw SheetError(
            QString::fromUtf8("Il file %1 è incompleto: manca la parte %2").arg(m_path, name));
    // what the directory claims is only believed when it is small: the pieces are counted anyway
    if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(m_budget)) tooLarge(name);
    zip_file_t* file = zip_fopen(m_zip, utf8.constData(), 0);
    if (!file)
        throw SheetError(
            QString::fromUtf8("Il file %1 è danneggiato: %2").arg(m_path, zipError(m_zip)));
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
        throw SheetError(
            QStringLiteral("Impossibile scrivere il file %1: %2").arg(m_path, zipError(m_zip)));
    }
}

void ZipArchive::commit() {
    // libzip writes a temporary file beside the archive and renames it over the archive
    if (zip_close(m_zip) != 0)
        throw SheetError(
            QStringLiteral("Impossibile salvare il file %1: %2").arg(m_path, zipError(m_zip)));
    m_zip = nullptr;
    m_pending.clear();
}

// The entry as a sequential device, so that the XML reader pulls it in pieces. A refusal raised
// while unpacking cannot cross Qt's reading code: it is kept and thrown again by XmlPart.
class XmlPart::Device : public QIODevice {
  public:
    explicit Device(std::unique_ptr<ZipArchive::Entry> entry) : m_entry(std::move(entry)) {
        QIODevice::open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    const std::optional<SheetError>& failure() const { return m_failure; }

  protected:
    qint64 readData(char* data, qint64 max) override {
        if (m_failure) return -1;
        try {
            return m_entry->read(data, std::min(max, kPiece));
        } catch (const SheetError& e) {
            m_failure = e;
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::unique_ptr<ZipArchive::Entry> m_entry;
    std::optional<SheetError> m_failure;
};

XmlPart::XmlPart(const ZipArchive& zip, const QString& name)
    : m_zip(zip), m_name(name), m_device(std::make_unique<Device>(zip.open(name))) {
    m_xml.setDevice(m_device.get());
}

XmlPart::~XmlPart() = default;

bool XmlPart::next() {
    if (--m_zip.m_tokens < 0)
        throw SheetError(QString::fromUtf8("Il file %1 non si può leggere: la parte %2, da sola o "
                                           "con le altre, contiene più di %3 milioni di elementi, "
                                           "troppi per un file di queste dimensioni")
                             .arg(m_zip.path(), m_name)
                             .arg(m_zip.m_allowedTokens / 1'000'000));
    m_xml.readNext();
    if (m_xml.tokenType() == QXmlStreamReader::DTD)
        broken(QString::fromUtf8("dichiara un tipo di documento, che un foglio di calcolo non ha"));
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
    if (m_device->failure()) throw *m_device->failure();
    throw SheetError(QString::fromUtf8("Il file %1 è danneggiato (%2: %3)")
                         .arg(m_zip.path(), m_name, why.isEmpty() ? m_xml.errorString() : why));
}

}  // namespace sheet
