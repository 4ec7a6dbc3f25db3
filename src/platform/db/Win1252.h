#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace db {

// The database declares no character set: text travels as the Windows-1252 bytes that the
// program's users have always typed. Characters that code page cannot hold become '?'. Every
// function here first composes the text (Unicode NFC): a letter and its accent written apart
// ("E" + U+0300, as a Mac spreadsheet or a web page gives it) are the one letter "È" that the code
// page holds, not a letter and a mark it cannot.
QByteArray toWin1252(const QString& text);
// The text composed (NFC): what the way in of every text keeps.
QString composed(const QString& text);
QString fromWin1252(const QByteArray& bytes);
QString fromWin1252(const char* data, int size);

// The characters of text that Windows-1252 cannot hold, each once, in the order they come (a
// character outside the 16-bit range is one entry of two code units).
QStringList outsideWin1252(const QString& text);
bool fitsWin1252(const QString& text);
// The Italian refusal of a text that does not fit, naming the characters it cannot hold.
QString unstorableText(const QString& text);
// The characters named for the user: each one with its code point ("Ł (U+0141)"), comma-separated;
// past the first kNamedCharacters only how many more there are ("e altri 32757"), so that a text
// of thousands of strange characters makes a line one can read.
constexpr int kNamedCharacters = 10;
QString describeCharacters(const QStringList& characters);
// A text as a message quotes it: whole up to kQuotedText characters, else its beginning and its
// length ("xxxx… (32767 caratteri)").
constexpr int kQuotedText = 60;
QString quotedText(const QString& text);
// The closest text Windows-1252 holds: accents it lacks dropped ("ź" → "z"), letters without a
// decomposition taken from a small table ("Ł" → "L", "đ" → "d"), everything else left out.
QString closestWin1252(const QString& text);

}  // namespace db
