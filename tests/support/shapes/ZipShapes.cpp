#include "SheetShapes.h"

namespace shapes {

std::vector<Shape> zipShapes() {
    return {};
}

}  // namespace shapes
