#pragma once

// Reading the cells of a BIFF8 worksheet as the texts a user sees in them.

#include <QList>
#include <vector>

#include "platform/sheet/GridSheet.h"
#include "platform/sheet/XlsRecords.h"
#include "platform/sheet/XlsStrings.h"

namespace sheet::xls::detail {

// What the globals say about showing numbers: which cell formats (XF) show a date, and the
// epoch of the workbook's dates.
struct NumberFormats {
    std::vector<bool> dateXf;  // by XF index
    bool base1904 = false;

    static NumberFormats of(const Substream& globals);
    bool isDate(int xf) const { return xf >= 0 && xf < int(dateXf.size()) && dateXf[xf]; }
};

// The cells of a worksheet substream put into sheet as their texts. A cell beyond the format's
// rows and columns or outside the area the sheet declares, a field past its record, a date no
// calendar has: each is Damaged, naming what it can.
void readCells(const QList<Record>& records, const Sst& sst, const NumberFormats& formats,
               GridSheet& sheet);

}  // namespace sheet::xls::detail
