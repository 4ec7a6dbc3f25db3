/*
 * Draws the chosen pages of a report through drawPage with one painter on the printer, and throws
 * OutputError when the range is empty or painting cannot start.
 */
#include "Printing.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "platform/report/Output.h"
#include "platform/report/Render.h"

namespace report {

void printReport(const PreparedReport& report, QPrinter& printer) {
    const int count = int(report.pages.size());
    // Printer pages count from 1 and 0 means unset: 2 to 9 of 5 pages gives indexes 1 to 4, while
    // an empty report gives 0 to -1 and throws.
    const int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int last = printer.toPage() > 0 ? std::min(printer.toPage(), count) - 1 : count - 1;
    if (first > last) throw OutputError("Nessuna pagina da stampare.");

    // Puts the origin at the paper's corner, where page positions start, instead of inside the
    // margins.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) throw OutputError("Impossibile avviare la stampa.");
    const double dotsPerMm = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first) printer.newPage();
        drawPage(painter, report.pages[size_t(i)], dotsPerMm);
    }
    painter.end();
}

}  // namespace report
