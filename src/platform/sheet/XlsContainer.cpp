#include "XlsContainer.h"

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

QByteArray documentStream(const QByteArray& document) {
    const cfb::Entry root = openDocument(document);
    if (const cfb::Entry* stream = root.child(kWorkbook); stream && !stream->storage)
        return stream->data;
    if (root.child(QStringLiteral("Book")))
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
