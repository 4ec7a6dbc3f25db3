/*
 * Answers questions about the file version set in the build and cuts it to its leading parts.
 */
#include "Version.h"

namespace core {

QString GetVersionInfoValue(const QString& name) {
    if (name.compare(QStringLiteral("fileversion"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(TRIVOLA_VERSION);
    return {};
}

QString versionParts(const QString& fileVersion, int n) {
    if (n >= 4) return fileVersion;
    QString out;
    qsizetype from = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype dot = fileVersion.indexOf(u'.', from);
        if (dot < 0) return fileVersion;  // fewer parts than asked: the whole text
        from = dot + 1;
    }
    out = fileVersion.left(from > 0 ? from - 1 : 0);
    return out;
}

QString GetVersionText(int n) {
    return versionParts(GetVersionInfoValue(QStringLiteral("fileversion")), n);
}

}  // namespace core
