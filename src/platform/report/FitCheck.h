#pragma once

#include <QString>
#include <vector>

#include "platform/report/Prepared.h"

// What a laid-out report prints badly, found from the pages themselves: a text that needs more
// room than its box (it would run past the box's edge, over whatever is beside it or below), and
// two objects that take the same place on a page. Text read back from a PDF cannot show either;
// this can, for the tests and for whoever designs a template.
namespace report {

struct FitProblem {
    enum class Kind { TextDoesNotFit, Overlap, TooClose };
    Kind kind = Kind::TextDoesNotFit;
    int page = 0;         // from 1
    int item = -1;        // index in the page's items
    int other = -1;       // Overlap, TooClose: the second item
    QString description;  // in Italian, naming the texts
};

// Every text item whose text does not fit its box (measured as it is drawn: the same font, flags
// and wrapping), and every pair of items that print something (a non-empty text or a picture)
// whose boxes overlap by more than a hair (0.1 mm each way: boxes that only touch are fine),
// and every pair of texts on one line whose letters, as aligned in their boxes, come closer
// than a space of the larger font: "ROSSI MARIO04LU04" reads as one word, boxes apart or not.
std::vector<FitProblem> checkFit(const PreparedReport& report);

}  // namespace report
