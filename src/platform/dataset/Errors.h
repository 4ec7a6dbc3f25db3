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

// A refusal with an Italian message for the user: a field check, a record rule. details: the
// technical text of a failure behind it (the engine's words), shown apart from the message.
class UserError : public std::runtime_error {
  public:
    explicit UserError(const QString& message, const QString& details = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_details(details) {}
    const QString& message() const { return m_message; }
    const QString& details() const { return m_details; }

  private:
    QString m_message;
    QString m_details;
};

// A save refused because the record is no longer as it was read: another window or another
// computer changed or deleted it meanwhile. The typed data stays in the record being edited;
// refreshRecord() drops it and shows what is saved now.
class ConflictError : public UserError {
  public:
    ConflictError()
        : UserError(QString::fromUtf8(
              "Il record è stato modificato o eliminato da un altro utente: le modifiche non sono "
              "state salvate. Rileggere il record e ripetere la modifica.")) {}
};

}  // namespace ds
