/*
 * Brackets a callback between SAVEPOINT and RELEASE, each run by a temporary Query on the same
 * transaction; name goes into the statements as text, since a parameter cannot stand for an
 * identifier.
 */
#include "Savepoint.h"

#include <QtGlobal>

#include "Query.h"

namespace db {

void underSavepoint(Transaction& tr, const QString& name, const std::function<void()>& work) {
    Query(tr, QStringLiteral("SAVEPOINT ") + name).exec();
    try {
        work();
    } catch (...) {
        try {
            Query(tr, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name).exec();
            // Rolling back to a savepoint keeps it in place, so it still has to be released.
            Query(tr, QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(name)).exec();
        } catch (const std::exception& e) {
            // the work's own failure is the one to report
            qWarning("Annullamento fino al punto %s non riuscito: %s", qPrintable(name), e.what());
        }
        throw;
    }
    Query(tr, QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(name)).exec();
}

}  // namespace db
