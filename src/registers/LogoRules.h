#pragma once

#include <QByteArray>
#include <QString>

#include "platform/dataset/Dataset.h"
#include "platform/ui/Prompter.h"

class QImage;

namespace registers {

// The organising company's logo in the settings row (IM_LOGO): loaded from a picture file or
// removed. Every change is posted into the settings dataset and waits there for the settings
// window's OK (commit) or Annulla (rollback).
//
// The logo is always stored as a BMP stream, which is what the reports and the picture control
// are made to read. A bitmap file is stored as it is, at its own depth; a JPEG is drawn onto a
// bitmap of 24 bits per pixel on a screen with more than 256 colours, of 8 bits (with a palette)
// on one with 256 or fewer.
class LogoRules {
  public:
    LogoRules(ds::Dataset& settings, ui::Prompter& prompter);

    // "Carica": asks for a picture and stores it (see loadFile). False when the user gave up
    // or the file was refused.
    bool load(int screenDepth);
    // Stores the picture in `path` and reads the settings row again, so that what is shown is
    // what was stored. Only the extensions ".bmp", ".jpg" and ".jpeg" are taken, exactly as
    // written (LOGO.BMP is refused); a file that cannot be read as its extension says is
    // refused with a message. A refused file leaves the settings row as it was, a pending edit
    // of the user's included.
    bool loadFile(const QString& path, int screenDepth);
    // "Elimina": asks first; Yes removes the logo, No changes nothing. True when removed.
    bool clear();

    // A JPEG picture as the BMP stream stored for a screen of this depth (bits per pixel).
    static QByteArray toBitmap(const QImage& image, int screenDepth);
    // A picture read from a BMP file of fileBits bits per pixel, as the BMP stream stored for
    // it: the same depth.
    static QByteArray asBitmap(QImage image, int fileBits);

    static QString fieldName() { return QStringLiteral("IM_LOGO"); }

  private:
    ds::Dataset& m_settings;
    ui::Prompter& m_prompter;
};

}  // namespace registers
