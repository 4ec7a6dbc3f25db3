/*
 * Turns what the engine reported about a failure into yes/no answers for callers and Italian text
 * for the user. The codes, the system number and its numbering are set at construction, and the
 * predicates search them, falling back on the engine's wording where a number may not arrive.
 * explanation() runs through those predicates and codes in a fixed order and returns the first
 * sentence that fits. sentence() and userText() build on it, adding the lead that withLead() puts
 * on a copy. The text behind what() is computed in advance, so it has to be rebuilt whenever the
 * lead changes.
 */
#include "Error.h"

#include <ibase.h>

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>

namespace db {

namespace {

// The operating system's numbers the engine passes on with a failed file operation: errno from
// the Linux engine, the Windows error codes from the Windows one.
bool isDiskFull(long system, bool windows) {
    // The same number means different things on the two systems, so the tests never mix the two
    // lists. A system number of 0, when the engine gave none, matches neither.
    if (windows) return system == 39 /* ERROR_HANDLE_DISK_FULL */ || system == 112 /* DISK_FULL */;
#ifdef EDQUOT  // a quota: Linux has it, Windows' C library does not
    if (system == EDQUOT) return true;
#endif
    return system == ENOSPC;
}

bool isNoPermission(long system, bool windows) {
    if (windows) return system == 5 /* ERROR_ACCESS_DENIED */ || system == 19 /* WRITE_PROTECT */;
    // EROFS counts as well: a file system mounted read-only refuses the write just as missing
    // rights do.
    return system == EACCES || system == EPERM || system == EROFS;
}

bool isMissingFile(long system, bool windows) {
    if (windows) return system == 2 /* ERROR_FILE_NOT_FOUND */ || system == 3 /* PATH_NOT_FOUND */;
    return system == ENOENT;
}

// "validation error for column "ISCRITTI"."IS_ID", value "*** null ***"": ISCRITTI.IS_ID
QString nullColumn(const QString& text) {
    // The pattern insists on the null marker, so a validation error about an actual value gives an
    // empty result. The capture still has the quotes around table and column, which are removed
    // afterwards.
    static const QRegularExpression column(QStringLiteral("column (\\S+), value \"\\*\\*\\* null"));
    const QRegularExpressionMatch m = column.match(text);
    return m.hasMatch() ? m.captured(1).remove(u'"') : QString();
}

// "Problematic key value is ("CL_COD" = 'SEM')": CL_COD = 'SEM'
QString duplicateKey(const QString& text) {
    // The greedy group runs to the last closing parenthesis on the line, so a key value with
    // parentheses of its own stays whole: ("CL_COD" = 'A(1)') gives CL_COD = 'A(1)'.
    static const QRegularExpression key(QStringLiteral("Problematic key value is \\((.*)\\)"));
    const QRegularExpressionMatch m = key.match(text);
    return m.hasMatch() ? m.captured(1).remove(u'"') : QString();
}

}  // namespace

// m_what is filled by userText(), which reads the text, codes, system number and lead. It must
// therefore stay the last member declared in the class, since members are initialised in
// declaration order. The base class gets an empty string because what() is overridden.
Error::Error(const QString& text, std::vector<long> codes, long systemCode, SystemKind systemKind)
    : std::runtime_error(std::string()),
      m_text(text),
      m_codes(std::move(codes)),
      m_systemCode(systemCode),
      m_systemKind(systemKind),
      m_what(userText().toStdString()) {}

QString Error::text() const {
    return m_lead.isEmpty() ? m_text : m_lead + QStringLiteral("\n\n") + m_text;
}

// Searches the whole list, not just the first code: the engine often puts a general code first and
// the precise one after it.
bool Error::hasCode(long code) const {
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

bool Error::isKeyViolation() const {
    return hasCode(isc_unique_key_violation) || hasCode(isc_no_dup);
}

bool Error::isLockConflict() const {
    return hasCode(isc_lock_conflict) || hasCode(isc_update_conflict) || hasCode(isc_deadlock) ||
           hasCode(isc_lock_timeout);
}

bool Error::isSharingViolation() const {
    return m_systemKind == SystemKind::Windows &&
           (m_systemCode == 32 /* ERROR_SHARING_VIOLATION */ ||
            m_systemCode == 33 /* ERROR_LOCK_VIOLATION */);
}

bool Error::isFileMissing() const {
    // The system number alone is not enough: it counts only when the engine also reports a failed
    // file operation.
    if (!hasCode(isc_io_error)) return false;
    if (isMissingFile(m_systemCode, m_systemKind == SystemKind::Windows)) return true;
    // through a server the system's number arrives as the server's own text
    return m_text.contains(QLatin1String("No such file or directory")) ||
           m_text.contains(QLatin1String("The system cannot find the file specified")) ||
           m_text.contains(QLatin1String("The system cannot find the path specified"));
}

bool Error::isConnectionLost() const {
    // One of these anywhere in the list is enough. Connection::noteFailure() drops every handle on
    // the strength of this answer, so a code added here must mean that the attachment is really
    // gone.
    for (const long code :
         {isc_network_error, isc_net_read_err, isc_net_write_err, isc_net_connect_err,
          isc_net_lookup_err, isc_net_init_error, isc_net_server_shutdown, isc_lost_db_connection,
          isc_conn_lost, isc_att_shutdown, isc_shutdown, isc_shutinprog})
        if (hasCode(code)) return true;
    return false;
}

bool Error::isInUse() const {
    return isLockConflict() || hasCode(isc_already_opened) || isSharingViolation();
}

Error Error::withLead(const QString& lead) const {
    Error e(*this);
    // The newest lead goes first, on a line of its own: adding "B" to an error that already has
    // lead "A" gives "B", then "A".
    e.m_lead = m_lead.isEmpty() ? lead : lead + u'\n' + m_lead;
    // The copy brought along the old what() text, which lacks the new lead.
    e.m_what = e.userText().toStdString();
    return e;
}

// The order of the tests is part of the result, because one failure can carry several codes and
// the first match wins. The lost connection comes first: nothing else can be put right until the
// server answers.
QString Error::explanation() const {
    if (isConnectionLost()) {
        // Nothing went through: the server had gone before the request (or never answered it).
        if (!hasCode(isc_net_read_err) && !hasCode(isc_net_write_err) &&
            !hasCode(isc_lost_db_connection) && !hasCode(isc_conn_lost) &&
            !hasCode(isc_att_shutdown) && !hasCode(isc_shutdown))
            return QString::fromUtf8(
                "Il server del database non risponde (spento, in riavvio o rete interrotta): "
                "riprovare quando il server è di nuovo raggiungibile.");
        // Reached when a code says that an existing link broke. For example, isc_network_error
        // with isc_net_read_err ends here, while isc_network_error with isc_net_connect_err gets
        // the message above.
        return QString::fromUtf8(
            "Il collegamento al database si è interrotto (server riavviato o rete interrotta): "
            "quanto scritto è rimasto nella finestra ma non è stato salvato; ripetere "
            "l'operazione quando il server è di nuovo raggiungibile.");
    }
    if (hasCode(isc_login))
        return QStringLiteral(
            "Il server del database non accetta il nome utente o la password: controllare "
            "ISC_USER e ISC_PASSWORD.");
    if (isKeyViolation()) {
        // The key is named only if the engine's text contains it; otherwise the sentence goes
        // without.
        const QString key = duplicateKey(m_text);
        return key.isEmpty()
                   ? QString::fromUtf8("Esiste già un dato con lo stesso codice: indicarne un "
                                       "altro e riprovare.")
                   : QString::fromUtf8("Esiste già un dato con lo stesso codice (%1): indicarne "
                                       "un altro e riprovare.")
                         .arg(key);
    }
    if (isLockConflict())
        return QStringLiteral(
            "I dati sono in modifica in un'altra finestra o su un altro computer: salvare o "
            "annullare le modifiche là e riprovare.");
    const bool windows = m_systemKind == SystemKind::Windows;
    if (hasCode(isc_already_opened) || isSharingViolation())
        return QString::fromUtf8(
            "Il database è già aperto da un altro programma (un'altra copia di Trivola o un "
            "server Firebird): chiudere l'altro programma e riprovare.");
    // The text is searched too, for a failure that brings the system's words but not its number.
    if (isDiskFull(m_systemCode, windows) ||
        m_text.contains(QLatin1String("No space left on device")))
        return QString::fromUtf8(
            "Il disco è pieno: liberare spazio e riprovare. L'operazione non è stata salvata.");
    if (hasCode(isc_read_only_database) || hasCode(isc_no_priv) ||
        isNoPermission(m_systemCode, windows))
        return QStringLiteral(
            "Il programma non ha il permesso di leggere o scrivere il file del database o la sua "
            "cartella: controllare i permessi del file e della cartella.");
    if (hasCode(isc_bad_db_format))
        return QString::fromUtf8(
            "Il file indicato non è un database valido (o è danneggiato): scegliere il file "
            "del database di Trivola.");
    if (hasCode(isc_io_error) && isMissingFile(m_systemCode, windows))
        return QStringLiteral("Il file del database non esiste o il percorso è sbagliato.");
    // Must stay ahead of the arithmetic test below: the engine reports a text that is too long
    // under isc_arith_except as well, and the user would be told about a number.
    if (hasCode(isc_string_truncation))
        return QString::fromUtf8(
            "Un testo è più lungo di quanto il database possa conservare: accorciarlo e "
            "riprovare.");
    if (hasCode(isc_numeric_out_of_range) || hasCode(isc_arith_except))
        return QString::fromUtf8(
            "Un numero è fuori dai limiti che il database può conservare: correggerlo e "
            "riprovare.");
    if (hasCode(isc_not_valid) || hasCode(isc_not_valid_for) || hasCode(isc_not_valid_for_var)) {
        // A validation that failed for a reason other than a null finds no column here and falls
        // through to the empty result.
        const QString column = nullColumn(m_text);
        if (!column.isEmpty())
            return QStringLiteral("Manca un dato obbligatorio (%1): completarlo e riprovare.")
                .arg(column);
    }
    return {};
}

QString Error::sentence() const {
    // No codes means the failure was raised by this layer, whose text is already written for the
    // user.
    if (m_codes.empty()) return text();
    QString explained = explanation();
    if (explained.isEmpty())
        explained = QString::fromUtf8(
            "Il database ha rifiutato l'operazione.");
    return m_lead.isEmpty() ? explained : m_lead + QStringLiteral("\n\n") + explained;
}

QString Error::details() const {
    // Without codes the text is already whole in sentence(), and giving it here would show it
    // twice.
    return m_codes.empty() ? QString() : m_text;
}

QString Error::userText() const {
    QStringList parts;
    // Empty parts are skipped so that the join leaves no stray blank lines: an error with neither
    // lead nor explanation gives just its text.
    for (const QString& part : {m_lead, explanation(), m_text})
        if (!part.isEmpty()) parts << part;
    return parts.join(QStringLiteral("\n\n"));
}

}  // namespace db
