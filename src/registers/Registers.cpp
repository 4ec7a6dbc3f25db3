#include "Registers.h"

#include "core/Data.h"
#include "core/MainForm.h"

namespace registers {

void install(TMainForm&, TData&) {}

}  // namespace registers
