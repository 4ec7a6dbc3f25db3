#pragma once

#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

namespace db {

// A failure of the database or of this layer. Carries the engine's full text, kept for the
// technician, and the engine's error codes, so that callers can tell a refused duplicate key or
// a row locked by another transaction from everything else. What the user reads (userText,
// what()) puts an Italian sentence for the common failures in front of the engine's English.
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

    // The same failure with a sentence of its circumstances in front ("Riga 12 del file.",
    // "Impossibile aprire il database …"); a lead already there follows the new one.
    Error withLead(const QString& lead) const;
    // What the user is told in Italian about a failure the engine reports in English: a
    // sentence that says what happened and what to do, empty for failures without one.
    QString explanation() const;
    // The lead, the Italian explanation and the engine's text, in that order, a blank line
    // between them: what every window and the command line show.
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
