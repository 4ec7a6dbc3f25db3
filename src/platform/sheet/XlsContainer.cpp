#include "XlsContainer.h"

// GLib names a struct field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gsf/gsf.h>
#pragma pop_macro("signals")

#include <memory>
#include <mutex>

#include "platform/sheet/XlsRecords.h"

namespace sheet::xls::detail {

namespace {

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

GRef<GsfInfile> openDocument(const QByteArray& document) {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // The container's own complaints about a damaged file would reach the user's terminal
        // beside our message, in English; the message we give already says what is wrong.
        // (some of its files log without a domain; nothing else here logs through GLib)
        for (const char* domain : {"libgsf", "libgsf:msole", static_cast<const char*>(nullptr)})
            g_log_set_handler(
                domain,
                GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
    GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(document.constData()),
                                              document.size(), FALSE));
    GError* error = nullptr;
    GRef<GsfInfile> ole(gsf_infile_msole_new(input.get(), &error));
    if (error) g_error_free(error);
    if (!ole) damaged("non è un documento Office valido");
    return ole;
}

// A stream's bytes all lie in the document, so a size its directory entry claims past the
// document's own is a lie, refused before anything is allocated for it.
QByteArray readInput(GsfInput* input, qsizetype limit) {
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0 || size > limit) damaged("un flusso del documento dichiara una lunghezza falsa");
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (!out.isEmpty() && !gsf_input_read(input, out.size(), reinterpret_cast<guint8*>(out.data())))
        damaged("un flusso del documento non si legge per intero");
    return out;
}

bool isStorage(GsfInput* child) {
    return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

void copyClassId(GsfInfile* from, GsfOutfile* to) {
    guint8 clsid[16];
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from), clsid))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), clsid);
}

void copyStorage(GsfInfile* from, GsfOutfile* to, const QByteArray* workbook, qsizetype limit) {
    copyClassId(from, to);
    for (int i = 0; i < gsf_infile_num_children(from); ++i) {
        const char* name = gsf_infile_name_by_index(from, i);
        GRef<GsfInput> child(gsf_infile_child_by_index(from, i));
        if (!child) damaged("un flusso del documento non si apre");
        const bool storage = isStorage(child.get());
        GRef<GsfOutput> out(gsf_outfile_new_child(to, name, storage));
        if (storage) {
            copyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(out.get()), nullptr, limit);
        } else {
            const QByteArray bytes = workbook && qstrcmp(name, "Workbook") == 0
                                         ? *workbook
                                         : readInput(child.get(), limit);
            gsf_output_write(out.get(), bytes.size(),
                             reinterpret_cast<const guint8*>(bytes.constData()));
        }
        gsf_output_close(out.get());
    }
}

}  // namespace

QByteArray documentStream(const QByteArray& document) {
    const GRef<GsfInfile> ole = openDocument(document);
    GRef<GsfInput> stream(gsf_infile_child_by_name(ole.get(), "Workbook"));
    if (stream) return readInput(stream.get(), document.size());
    if (GRef<GsfInput>(gsf_infile_child_by_name(ole.get(), "Book")))
        damaged(
            "è nel vecchio formato Excel 5.0/95, che non è gestito; salvarlo come Excel "
            "97-2003");
    damaged("non contiene una cartella di lavoro Excel");
}

QByteArray documentWith(const QByteArray& document, const QByteArray& stream) {
    const GRef<GsfInfile> ole = openDocument(document);
    GRef<GsfOutput> sink(gsf_output_memory_new());
    {
        GRef<GsfOutfile> out(gsf_outfile_msole_new(sink.get()));
        copyStorage(ole.get(), out.get(), &stream, document.size());
        if (!gsf_output_close(GSF_OUTPUT(out.get()))) damaged("il documento non si compone");
    }
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(gsf_output_size(sink.get())));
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
