#pragma once

#include <QColor>

// The program's colours, one name each, shared by grids, legends and printouts so that screen
// and paper agree.
namespace Colors {

inline const QColor Waiting{0xFF, 0xFF, 0x80};     // entry or reservation on the waiting list
inline const QColor Search{0xFF, 0xFF, 0x00};      // the search edit of the lists
inline const QColor MoneyGreen{192, 220, 192};     // reminder memo
inline const QColor GradientStart{128, 128, 255};  // main window background, top
inline const QColor GradientEnd{255, 206, 183};    // main window background, bottom

}  // namespace Colors
