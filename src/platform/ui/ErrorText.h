#pragma once

#include <QString>
#include <exception>

// What a rule says of an error it caught, without the reporters and their message boxes: the
// rules and the command line use it and link no widget.
namespace ui {

// The text the user reads: a UserError's message, a database error's Italian sentence
// (db::Error::sentence: never the engine's English), else what().
QString errorText(const std::exception& error);
// The technical text that goes with it, for "Dettagli" and the log: the engine's own words of a
// database error (or of the one a UserError stands for); empty when there are none.
QString errorDetails(const std::exception& error);

}  // namespace ui
