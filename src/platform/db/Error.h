#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

namespace db {

// A failure of the database or of this layer. Carries the engine's full text, so that it can
// be shown to the user as it stands, and the engine's error codes, so that callers can tell a
// refused duplicate key or a row locked by another transaction from everything else.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& text, std::vector<long> codes = {});

    const QString& text() const { return m_text; }
    // The engine's error codes in the order it reported them (empty for this layer's own).
    const std::vector<long>& codes() const { return m_codes; }
    bool hasCode(long code) const;

    // A primary key or unique constraint refused the row.
    bool isKeyViolation() const;
    // Another transaction holds the row (no-wait conflict, update conflict, deadlock, timeout).
    bool isLockConflict() const;

  private:
    QString m_text;
    std::vector<long> m_codes;
};

}  // namespace db
