#include "SheetShapes.h"

namespace shapes {

std::vector<Shape> registerShapes() {
    return {};
}

}  // namespace shapes
