#include "ZipArchive.h"

#include <zip.h>
#include <QFile>

#include "platform/sheet/SheetError.h"

namespace sheet {

namespace {

QString zipError(zip_t* zip) {
    return QString::fromLocal8Bit(zip_strerror(zip));
}

}  // namespace

ZipArchive::ZipArchive(const QString& path, Mode mode) : m_path(path) {
    int error = 0;
    const int flags = mode == Mode::Read    ? ZIP_RDONLY
                      : mode == Mode::Write ? 0
                                            : ZIP_CREATE | ZIP_TRUNCATE;
    m_zip = zip_open(QFile::encodeName(path).constData(), flags, &error);
    if (!m_zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato o non è un foglio di calcolo "
                                           "leggibile (%2)")
                             .arg(path, why));
    }
}

ZipArchive::~ZipArchive() {
    if (m_zip) zip_discard(m_zip);
}

bool ZipArchive::contains(const QString& name) const {
    return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
}

QByteArray ZipArchive::read(const QString& name) const {
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, utf8.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw SheetError(
            QString::fromUtf8("Il file %1 è incompleto: manca la parte %2").arg(m_path, name));
    zip_file_t* file = zip_fopen(m_zip, utf8.constData(), 0);
    if (!file)
        throw SheetError(
            QString::fromUtf8("Il file %1 è danneggiato: %2").arg(m_path, zipError(m_zip)));
    QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, data.data(), st.size);
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato: la parte %2 non si legge")
                             .arg(m_path, name));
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

}  // namespace sheet
