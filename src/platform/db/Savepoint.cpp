#include "Savepoint.h"

#include "Query.h"

namespace db {

void underSavepoint(Transaction& tr, const QString& name, const std::function<void()>& work) {
    Query(tr, QStringLiteral("SAVEPOINT ") + name).exec();
    try {
        work();
    } catch (...) {
        Query(tr, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name).exec();
        Query(tr, QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(name)).exec();
        throw;
    }
    Query(tr, QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(name)).exec();
}

}  // namespace db
