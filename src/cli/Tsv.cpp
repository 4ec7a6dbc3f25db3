#include "Tsv.h"

#include <QDate>
#include <QRegularExpression>

namespace cli {

QString cell(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    static const QRegularExpression separators(QStringLiteral("[\t\r\n]"));
    return value.toString().replace(separators, QStringLiteral(" "));
}

void writeRow(QTextStream& out, const QStringList& cells) {
    out << cells.join(u'\t') << '\n';
}

}  // namespace cli
