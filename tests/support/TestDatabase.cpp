/*
 * Copies the template database into a temporary folder, makes it writable and points the
 * connection at it, throwing if the copy fails.
 */
#include "TestDatabase.h"

#include <QFile>
#include <stdexcept>

TestDatabase::TestDatabase() : m_path(m_dir.filePath(QStringLiteral("test.fdb"))) {
    if (!m_dir.isValid() || !QFile::copy(QStringLiteral(TRIVOLA_TEMPLATE_DB), m_path))
        throw std::runtime_error("cannot copy the template database");
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_connection.setDatabase(m_path);
}
