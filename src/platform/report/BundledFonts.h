#pragma once

#include <QString>

namespace report {

// Makes the fonts in the program's "fonts" folder known to Qt. The printouts are laid out in
// Liberation Sans, which Linux has and Windows lacks: the Windows folder carries it, so that a
// ranking breaks its lines and fits its boxes on a club's PC as it does here. Returns how many
// font files were added; a missing folder adds none.
int loadBundledFonts(const QString& programDir);

}  // namespace report
