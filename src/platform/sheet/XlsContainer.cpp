#include "XlsContainer.h"

#include <optional>

#include "platform/sheet/CompoundFile.h"
#include "platform/sheet/XlsRecords.h"

namespace sheet::xls::detail {

namespace {

cfb::Entry openDocument(const QByteArray& document) {
    try {
        return cfb::read(document);
    } catch (const cfb::Error& e) {
        damaged(e.reason);
    }
}

const QString kWorkbook = QStringLiteral("Workbook");

}  // namespace

// Only the workbook stream is read: the document's properties and whatever else Office keeps
// beside it play no part in the cells, and a damage there must not cost the sheet.
std::optional<QByteArray> rootStream(const QByteArray& document, const QString& name) {
    try {
        return cfb::readStream(document, name);
    } catch (const cfb::Error& e) {
        damaged(e.reason);
    }
}

QByteArray documentStream(const QByteArray& document) {
    if (std::optional<QByteArray> stream = rootStream(document, kWorkbook)) return *stream;
    if (rootStream(document, QStringLiteral("Book")))
        damaged(
            "è nel vecchio formato Excel 5.0/95, che non è gestito; salvarlo come Excel "
            "97-2003");
    damaged("non contiene una cartella di lavoro Excel");
}

QByteArray documentWith(const QByteArray& document, const QByteArray& stream) {
    cfb::Entry root = openDocument(document);
    cfb::Entry* workbook = root.child(kWorkbook);
    if (!workbook || workbook->storage) damaged("non contiene una cartella di lavoro Excel");
    workbook->data = stream;
    try {
        return cfb::write(root);
    } catch (const cfb::Error& e) {
        damaged(e.reason);
    }
}

}  // namespace sheet::xls::detail

namespace sheet::xls {

using namespace detail;

QByteArray workbookStream(const QByteArray& document) {
    return reporting([&] { return documentStream(document); });
}

QByteArray replaceWorkbookStream(const QByteArray& document, const QByteArray& stream) {
    return reporting([&] { return documentWith(document, stream); });
}

}  // namespace sheet::xls
