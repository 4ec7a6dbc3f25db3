#pragma once

#include <memory>

#include "platform/sheet/Workbook.h"

namespace sheet {

// An Office Open XML workbook (.xlsx): read whole at opening (shared and inline strings, dates by
// their number format, cached formula results); save() writes the cells written back into their
// sheets, keeping every other part of the file and each cell's format.
std::unique_ptr<Workbook> openXlsx(const QString& path);

}  // namespace sheet
