#pragma once

#include <memory>

#include "platform/sheet/Workbook.h"

namespace sheet {

// An OpenDocument spreadsheet (.ods), read whole at opening. It is read only: save() refuses.
std::unique_ptr<Workbook> openOds(const QString& path);

}  // namespace sheet
