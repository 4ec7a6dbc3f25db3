/*
 * Gives the database layer its way into the Firebird client and translates the client's failures
 * into Error. On Windows the library is searched for and loaded once, and the outcome, entry point
 * or message, is kept for the whole run; elsewhere the entry point is linked in. master() hands
 * out the client's root interface, from which Status gets the object that engine calls report
 * into. When a call fails, toError() copies codes and text out of that object.
 */
#include "Fb.h"

#include <ibase.h>

#include <QtGlobal>

#include "Backup.h"
#include "Client.h"
#include "Win1252.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#endif

namespace db {

#ifdef Q_OS_WIN
namespace {

using MasterEntry = Firebird::IMaster*(ISC_EXPORT*)();

// Either entry and folder are set and missing is empty, or the reverse; callers test entry or
// missing accordingly.
struct Loaded {
    MasterEntry entry = nullptr;
    QString missing;
    QString folder;  // where fbclient.dll was found
};

// The client's whole OO API comes from its one entry point. The folders are tried in order; a
// DLL found but without the entry point (a Firebird 2.5 one) is passed over.
Loaded load() {
    QStringList folders{QCoreApplication::applicationDirPath()};
    const QSettings instances(
        QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances"),
        QSettings::NativeFormat);
    const QString installed = instances.value(QStringLiteral("DefaultInstance")).toString();
    // An absent registry value reads as empty and is left out, because QDir takes an empty path as
    // the current folder.
    if (!installed.isEmpty()) folders << installed;
    folders << QStringLiteral("C:/Program Files/Firebird/Firebird_3_0");
    for (const QString& folder : folders) {
        const QString dll =
            QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("fbclient.dll")));
        // its own folder first for what it loads in turn (the engine's plugins, ICU, the C runtime)
        HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t*>(dll.utf16()), nullptr,
                                        LOAD_WITH_ALTERED_SEARCH_PATH);
        // Covers a DLL that is there but cannot be loaded, such as a 32-bit one in a 64-bit
        // process, as well as one that is not there.
        if (!module) continue;
        // On success the module is deliberately not freed: the entry point lies inside it and must
        // stay valid until the process ends.
        if (auto entry = reinterpret_cast<MasterEntry>(
                reinterpret_cast<void*>(GetProcAddress(module, "fb_get_master_interface"))))
            return {entry, {}, folder};
        FreeLibrary(module);
    }
    return {nullptr,
            QStringLiteral(
                "Il motore del database Firebird 3 non è stato trovato.\n\n"
                "Rimettere nella cartella del programma (%1) fbclient.dll, firebird.msg, la "
                "cartella plugins e i file icu*.dll della cartella di Trivola come consegnata, "
                "oppure copiarvi il contenuto del kit zip di Firebird 3 per Windows a 64 bit, "
                "che si scarica da www.firebirdsql.org (Downloads, Firebird 3.0, Windows x64, "
                "zip kit), oppure installare Firebird 3 (64 bit) su questo computer. Le "
                "istruzioni sono in LEGGIMI.txt.")
                .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()))};
}

const Loaded& loaded() {
    // The search runs at the first call only, so files copied into place while the program runs
    // are noticed after a restart.
    static const Loaded l = load();
    return l;
}

}  // namespace

QString clientMissing() {
    return loaded().missing;
}

QString engineMissing(const QString& database) {
    // Without a client there is nothing to add to clientMissing(), and a server's database needs
    // no local engine.
    if (!loaded().entry || Backup::isRemote(database)) return {};
    const QDir client(loaded().folder);
    // Looks beside the client that was actually loaded, which may be in an installed Firebird's
    // folder and not the program's.
    if (client.exists(QStringLiteral("plugins/engine12.dll"))) return {};
    return QStringLiteral(
               "Il database è un file di questo computer, ma qui c'è solo il client di Firebird "
               "3 (%1), senza il motore che apre i file direttamente.\n\n"
               "Su un solo computer: rimettere accanto a fbclient.dll la cartella plugins (con "
               "engine12.dll) e i file icu*.dll della cartella di Trivola come consegnata, "
               "oppure copiarvi il contenuto del kit zip di Firebird 3 per Windows a 64 bit, "
               "che si scarica da www.firebirdsql.org (Downloads, Firebird 3.0, Windows x64, "
               "zip kit), oppure installare Firebird 3 (64 bit). In "
               "rete: dare alla variabile d'ambiente TRIVOLA_DATABASE il database del server "
               "come server:percorso (per esempio "
               "segreteria:C:\\Trivola\\DataBase\\DB_TRIVOLA.FDB). Le istruzioni sono in "
               "LEGGIMI.txt.")
        .arg(QDir::toNativeSeparators(client.filePath(QStringLiteral("fbclient.dll"))));
}
#else
QString clientMissing() {
    return {};
}

QString engineMissing(const QString&) {
    return {};
}
#endif

namespace fb {

Firebird::IMaster* master() {
#ifdef Q_OS_WIN
    // If the initialiser throws, the static stays unset and the next call runs it again. It throws
    // the same message, since loaded() keeps its first result.
    static Firebird::IMaster* m = [] {
        if (!loaded().entry) throw Error(loaded().missing);
        return loaded().entry();
    }();
#else
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
#endif
    return m;
}

// Goes through master(), so on Windows without a client even making a Status throws the Error with
// the missing-client message.
Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status() {
    m_status->dispose();
}

// Walks the status vector, a run of tagged entries closed by isc_arg_end. For example, gds
// isc_io_error, string, unix 2, end gives one code, isc_io_error, and system number 2 in Posix
// numbering.
Error toError(Firebird::IStatus* status) {
    std::vector<long> codes;
    long system = 0;  // the operating system's own error number, when the engine passes one on
    Error::SystemKind systemKind = Error::SystemKind::Posix;
    const intptr_t* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        switch (*v) {
            case isc_arg_gds:
                codes.push_back(static_cast<long>(v[1]));
                v += 2;
                break;
            case isc_arg_cstring:
                // A counted string takes three slots: tag, length and pointer. A step of two would
                // read the pointer as the next tag.
                v += 3;
                break;
            case isc_arg_unix:
            case isc_arg_win32:
                // The first system number wins, and its numbering is recorded with it so that the
                // two always belong together.
                if (system == 0) {
                    system = static_cast<long>(v[1]);
                    if (*v == isc_arg_win32) systemKind = Error::SystemKind::Windows;
                }
                v += 2;
                break;
            default:
                // The other tags carry one value each; it is skipped here because formatStatus()
                // below puts the strings and numbers into the text.
                v += 2;
                break;
        }
    }
    char buffer[4096];
    const unsigned n = master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    // Only the returned length is converted, from Windows-1252 like the rest of the database's
    // text.
    QString text = fromWin1252(buffer, static_cast<int>(n)).trimmed();
    // Keeps the message from ever being blank, even when the engine supplies no words.
    if (text.isEmpty()) text = QStringLiteral("Errore del database");
    return Error(text, std::move(codes), system, systemKind);
}

Error toError(const Firebird::FbException& e) {
    // Codes and text are copied, so the Error may outlive the engine's exception and its status.
    return toError(e.getStatus());
}

}  // namespace fb

}  // namespace db
