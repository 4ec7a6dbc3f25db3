/*
 * Draws the program's random numbers from Qt's shared global generator.
 */
#include "RandomSource.h"

namespace competition {

int SystemRandom::bounded(int upper) {
    return QRandomGenerator::global()->bounded(upper);
}

}  // namespace competition
