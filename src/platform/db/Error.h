#pragma once

#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

namespace db {

// A failure of the database or of this layer. Carries the engine's full text, kept for the
// technician, and the engine's error codes, so that callers can tell a refused duplicate key or
// a row locked by another transaction from everything else. What the volunteer reads is
// sentence(): Italian only, the engine's English kept apart in details() for the "Dettagli"
// of a message box and for the log; userText() (and what()) hold both, for the log.
class Error : public std::runtime_error {
  public:
    // Which system's numbering systemCode is in: the engine says which it passes on, and the
    // two overlap (5 is EIO on Linux and ERROR_ACCESS_DENIED on Windows, 32 a broken pipe and
    // a file another program holds).
    enum class SystemKind { Posix, Windows };

    // systemCode: the operating system's error number the engine passed on (errno, or the
    // Windows error code), 0 when it gave none.
    explicit Error(const QString& text, std::vector<long> codes = {}, long systemCode = 0,
                   SystemKind systemKind = SystemKind::Posix);

    // The engine's (or this layer's) text, after the lead when there is one.
    QString text() const;
    const QString& engineText() const { return m_text; }
    // The engine's error codes in the order it reported them (empty for this layer's own).
    const std::vector<long>& codes() const { return m_codes; }
    long systemCode() const { return m_systemCode; }
    SystemKind systemKind() const { return m_systemKind; }
    bool hasCode(long code) const;

    // A primary key or unique constraint refused the row.
    bool isKeyViolation() const;
    // Another transaction holds the row (no-wait conflict, update conflict, deadlock, timeout).
    bool isLockConflict() const;
    // Windows refused to share the file: another program has it open.
    bool isSharingViolation() const;
    // The file named is not there (or its folder is not).
    bool isFileMissing() const;
    // Another program (or another engine) holds the database: a lock it keeps, the file open.
    bool isInUse() const;
    // The way to the database is gone or was never there: the server restarted or stopped, the
    // network broke, the database was shut down. Every handle of the attachment is dead.
    bool isConnectionLost() const;

    // The same failure with a sentence of its circumstances in front ("Riga 12 del file.",
    // "Impossibile aprire il database …"); a lead already there follows the new one.
    Error withLead(const QString& lead) const;
    // What the user is told in Italian about a failure the engine reports in English: a
    // sentence that says what happened and what to do, empty for failures without one.
    QString explanation() const;
    // What the user reads: the lead and the Italian explanation, a blank line between them. An
    // engine failure without an explanation gets a plain sentence that says the database refused;
    // this layer's own texts (in Italian already) come whole.
    QString sentence() const;
    // The engine's own text, for whoever looks into the failure ("Dettagli", the log); empty
    // for this layer's own failures, whose text is all in the sentence.
    QString details() const;
    // The lead, the Italian explanation and the engine's text, in that order, a blank line
    // between them: the whole story, for the log.
    QString userText() const;
    const char* what() const noexcept override { return m_what.c_str(); }

  private:
    QString m_text;
    std::vector<long> m_codes;
    long m_systemCode = 0;
    SystemKind m_systemKind = SystemKind::Posix;
    QString m_lead;
    std::string m_what;
};

}  // namespace db
