#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// Text given on the command line that the database cannot hold is refused by naming its
// characters, and nothing is stored; text it holds is stored as given.

namespace {

TEST(CliText, ADescriptionTheDatabaseCannotHoldIsRefusedByItsCharacters) {
    struct Case {
        const char* name;
        QString description;
        QString named;  // in the refusal; empty: stored
    } cases[] = {
        {"a Polish city", QString::fromUtf8("Gara di Łódź"),
         QString::fromUtf8("Ł (U+0141), ź (U+017A)")},
        {"an emoji", QString::fromUtf8("Gara 🏹"), QString::fromUtf8("🏹 (U+1F3F9)")},
        {"a text the code page holds", QString::fromUtf8("Gara di Niccolò d'Aragona €"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase database;
        database.connection().close();
        const CliOutcome r = runCliProcess(
            {QStringLiteral("new-competition"), QStringLiteral("--description"), c.description,
             QStringLiteral("--date"), QStringLiteral("2026-09-20"), QStringLiteral("--type"),
             QStringLiteral("1"), QStringLiteral("--database"), database.path()});
        const QVariant stored =
            storedValue(database.connection(), QStringLiteral("select list(GA_DESCRI) from GARE"));
        if (c.named.isEmpty()) {
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            EXPECT_EQ(stored.toString(), c.description);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
            EXPECT_FALSE(stored.isValid()) << stored.toString().toStdString();
        }
    }
}

}  // namespace
