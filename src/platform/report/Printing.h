#pragma once

#include "platform/report/Prepared.h"

class QPrinter;

// Printing on paper, apart from the files: a printer comes with Qt's print support, which needs
// the widgets, and what writes PDFs and pictures does not.
namespace report {

// Prints every page (or the printer's page range) on an already set up printer.
void printReport(const PreparedReport& report, QPrinter& printer);

}  // namespace report
