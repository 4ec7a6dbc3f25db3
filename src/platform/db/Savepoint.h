#pragma once

#include <QString>
#include <functional>

#include "Transaction.h"

namespace db {

// Runs work under a savepoint of tr: when work throws, everything it wrote is undone while the
// transaction's earlier work stays, and the exception goes on (also when undoing fails: the
// work's failure is the one the user needs to read). The work must not end the transaction.
// name: an SQL identifier of the caller's choosing.
void underSavepoint(Transaction& tr, const QString& name, const std::function<void()>& work);

}  // namespace db
