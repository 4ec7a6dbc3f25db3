#include "SheetShapes.h"

namespace shapes {

std::vector<Shape> xlsShapes() {
    return {};
}

}  // namespace shapes
