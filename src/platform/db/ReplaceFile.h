#pragma once

#include <QString>

namespace db {

// Puts the file `from` in place of `to` in one step, so that `to` names either its old content
// or the new one at every moment, never nothing: rename(2) on Linux, MoveFileExW replacing the
// existing file on Windows. Both files must be on the same volume. Empty on success, otherwise
// the system's reason.
QString replaceFile(const QString& from, const QString& to);

// Gives the file `from` the name `to` in one step, only while `to` does not exist: a file that
// took the name meanwhile is never replaced. Same volume. Empty on success, otherwise the
// system's reason.
QString renameNoReplace(const QString& from, const QString& to);

}  // namespace db
