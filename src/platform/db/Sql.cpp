/*
 * Scans SQL text character by character, without a full grammar. The parameter parser and the
 * script splitter both ask skippable whether a literal, quoted identifier or comment starts at the
 * current position and pass over it whole, so a colon or terminator inside one has no effect.
 * Unclosed literals and block comments raise no error: they run to the end of the text.
 */
#include "Sql.h"

#include <QRegularExpression>

namespace db {

namespace {

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Length of the literal, quoted identifier or comment starting at i, or 0 when none starts there.
qsizetype skippable(const QString& s, qsizetype i) {
    const QChar c = s.at(i);
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < s.size()) {
            // In 'a''b' the pair at offsets 2 and 3 is stepped over and the quote at 5 closes the
            // literal: length 6.
            if (s.at(j) == c) {
                if (j + 1 < s.size() && s.at(j + 1) == c) {
                    j += 2;  // doubled quote inside
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        return s.size() - i;
    }
    if (c == u'-' && i + 1 < s.size() && s.at(i + 1) == u'-') {
        const qsizetype end = s.indexOf(u'\n', i);
        return (end < 0 ? s.size() : end) - i;
    }
    if (c == u'/' && i + 1 < s.size() && s.at(i + 1) == u'*') {
        const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
        return (end < 0 ? s.size() : end + 2) - i;
    }
    return 0;
}

}  // namespace

ParsedSql parseParameters(const QString& sql) {
    ParsedSql out;
    out.text.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        if (const qsizetype n = skippable(sql, i)) {
            out.text += QStringView(sql).mid(i, n);
            i += n;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == u':' && i + 1 < sql.size() && isNameStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < sql.size() && isNameChar(sql.at(j))) ++j;
            // "a = :id or b = :Id" becomes "a = ? or b = ?" with names ID, ID: repeats stay, to
            // match the marks one for one.
            out.names << sql.mid(i + 1, j - i - 1).toUpper();
            out.text += u'?';
            i = j;
            continue;
        }
        out.text += c;
        ++i;
    }
    return out;
}

QStringList splitScript(const QString& script) {
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString current;
    // a trigger's body holds ";": "SET TERM ^ ;" ends statements with "^" until it is set back
    QString terminator = QStringLiteral(";");
    qsizetype i = 0;
    auto flush = [&] {
        const QString t = current.trimmed();
        current.clear();
        // "SET TERM ^" changes the terminator and is not returned as a statement.
        if (const QRegularExpressionMatch m = setTerm.match(t); m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        if (!t.isEmpty()) out << t;
    };
    while (i < script.size()) {
        if (const qsizetype n = skippable(script, i)) {
            // comments between statements are dropped, literals kept
            const QChar c = script.at(i);
            if (c == u'\'' || c == u'"')
                current += QStringView(script).mid(i, n);
            else
                current += u' ';
            i += n;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(terminator)) {
            flush();
            i += terminator.size();
            continue;
        }
        current += script.at(i);
        ++i;
    }
    // The last statement may lack a terminator.
    flush();
    return out;
}

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty() || !isNameStart(name.at(0))) return false;
    // isLetterOrNumber also accepts accented letters; the 0x7F bound limits names to ASCII.
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$') || c.unicode() > 0x7F) return false;
    return true;
}

}  // namespace db
