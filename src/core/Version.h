#pragma once

#include <QString>

namespace core {

// An entry of the program's version information ("fileversion", …); empty when the program
// carries none. The four-part file version is set once in the build.
QString GetVersionInfoValue(const QString& name);

// The first n parts of the file version joined with ".": n above 4 counts as 4, 4 gives the
// whole version as stored, 1 to 3 the text up to each "." in turn.
QString GetVersionText(int n);

// The same rule over a given version text, for the program and its tests.
QString versionParts(const QString& fileVersion, int n);

}  // namespace core
