#pragma once

#include <QString>
#include <QTemporaryDir>

#include "platform/db/Connection.h"
#include "support/Printers.h"

// A fresh copy of the delivered database for one test, with a connection to it (opened on
// first use). The file goes away with the object.
class TestDatabase {
  public:
    TestDatabase();
    const QString& path() const { return m_path; }
    db::Connection& connection() { return m_connection; }

  private:
    QTemporaryDir m_dir;
    QString m_path;
    db::Connection m_connection;
};
