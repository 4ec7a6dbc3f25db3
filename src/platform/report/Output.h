#pragma once

#include <QString>
#include <stdexcept>

#include "platform/report/Prepared.h"

namespace report {

// A report that cannot be written or printed; the text is Italian and names the file.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes every page to a PDF at the pages' own size. The file appears only once complete
// (written beside it, then put in its place); a failure leaves an existing file as it was.
void writePdf(const PreparedReport& report, const QString& file);

// Writes one picture per page: "<base>_1.png", "<base>_2.png", … for file "<base>.png"
// (format from the suffix: png, jpg or jpeg); a one-page report is written to file itself.
// Answers the files written.
QStringList writePageImages(const PreparedReport& report, const QString& file, double dpi = 150);
// The files writePageImages writes for file.
QStringList pageImageFiles(const PreparedReport& report, const QString& file);

}  // namespace report
