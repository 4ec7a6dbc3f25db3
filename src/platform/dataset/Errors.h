#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace ds {

// Thrown by a hook to abandon the operation silently: the error reporting shows nothing and
// the dataset stays where it was (a refused post leaves the record in editing).
class Abort : public std::exception {
  public:
    const char* what() const noexcept override { return "Operazione annullata"; }
};

// A refusal with an Italian message for the user: a field check, a record rule.
class UserError : public std::runtime_error {
  public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

}  // namespace ds
