/*
 * Registers the .ttf and .otf files lying directly in the "fonts" subfolder; Qt answers a file it
 * cannot load with -1, which keeps it out of the count.
 */
#include "BundledFonts.h"

#include <QDir>
#include <QFontDatabase>

namespace report {

int loadBundledFonts(const QString& programDir) {
    const QDir fonts(QDir(programDir).filePath(QStringLiteral("fonts")));
    int added = 0;
    for (const QString& name :
         fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
        if (QFontDatabase::addApplicationFont(fonts.filePath(name)) >= 0) ++added;
    return added;
}

}  // namespace report
