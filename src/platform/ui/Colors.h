#pragma once

#include <QColor>

// The program's colours, one name each, shared by grids, legends and printouts so that screen
// and paper agree.
namespace Colors {

inline const QColor Waiting{0xFF, 0xFF, 0x80};      // entry or reservation on the waiting list
inline const QColor Absent{0x80, 0xFF, 0xFF};       // entry of an absent archer
inline const QColor Confirmed{0xB9, 0xFF, 0xB9};    // entry whose presence is confirmed
inline const QColor Unconfirmed{0xFF, 0xB1, 0x8C};  // entry not yet confirmed
inline const QColor Yes{0x00, 0xFF, 0x00};          // paid, associative card, concluded
inline const QColor No{0xFF, 0x00, 0x00};           // unpaid, other card, open
inline const QColor Search{0xFF, 0xFF, 0x00};       // the search edit of the lists
inline const QColor Overfull{0xFF, 0xB1, 0x8C};     // butt with more archers than allowed
inline const QColor Underfull{0xFF, 0xFF, 0x80};    // butt with fewer archers than wished
inline const QColor ScoresIn{0xB9, 0xFF, 0xB9};     // butt whose scores are in
inline const QColor PhoneToVerify{0xFF, 0xE4, 0x8C};  // butt whose phone scores wait for the desk
inline const QColor Captain{0xB9, 0xFF, 0xB9};      // team captain of a butt
inline const QColor Marker{0xFF, 0x80, 0xFF};       // marker of a butt
inline const QColor Cub{0xB9, 0xFF, 0xFF};          // classes CUM and CUF
inline const QColor Scout{0xB9, 0xB9, 0x00};        // classes SCM and SCF
inline const QColor ReadOnlyCell{0xE5, 0xE5, 0xE5};  // grid cells that cannot be typed in
inline const QColor MoneyGreen{192, 220, 192};      // reminder memo
inline const QColor GradientStart{128, 128, 255};   // main window background, top
inline const QColor GradientEnd{255, 206, 183};     // main window background, bottom
// The results screen, for a projector or a second monitor: light on dark, high contrast.
inline const QColor ScreenBackground{0x10, 0x14, 0x1A};
inline const QColor ScreenRowShade{0x1C, 0x24, 0x2E};    // every other row
inline const QColor ScreenText{0xF5, 0xF5, 0xF5};
inline const QColor ScreenHeading{0x1F, 0x4E, 0x79};     // a class and category's band
inline const QColor ScreenHeadingText{0xFF, 0xE0, 0x80};
inline const QColor ScreenMuted{0xA8, 0xB2, 0xBE};       // column titles, rows without scores
inline const QColor ScreenProvisional{0xFF, 0xC1, 0x07}; // the title while not prepared
inline const QColor ScreenWarning{0xFF, 0x80, 0x80};     // the database cannot be reached

}  // namespace Colors
