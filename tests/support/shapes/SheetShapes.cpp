/*
 * Joins the three shape lists into one.
 */
#include "SheetShapes.h"

namespace shapes {

std::vector<Shape> all() {
    std::vector<Shape> shapes;
    // Each part() result is a temporary, so its shapes can be moved.
    for (auto part : {xlsShapes, zipShapes, registerShapes})
        for (Shape& s : part()) shapes.push_back(std::move(s));
    return shapes;
}

}  // namespace shapes
