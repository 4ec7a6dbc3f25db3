#pragma once

#include <QString>
#include <stdexcept>

namespace sheet {

// A workbook that cannot be read or written as asked: message says why, in Italian, for the
// volunteer at the desk (the file's name is part of it where it helps).
class SheetError : public std::runtime_error {
  public:
    explicit SheetError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};

}  // namespace sheet
