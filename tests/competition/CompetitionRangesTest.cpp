#include <gtest/gtest.h>

#include "competition/CompetitionRules.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// The competition window's numbers, typed (text) or given (a number): out of range they are
// refused with a message and the field keeps what it held; nothing is cut to fit.
TEST(CompetitionRanges, ButtsPlacesAndArchersPerButtStayInTheirRange) {
    TestDatabase database;
    TData data(database.path());
    data.DataModuleCreate();
    ScriptedPrompter user;
    data.setPrompter(&user);
    db::Transaction trGara(data.dbTrivola, db::TxMode::ReadCommitted);
    competition::CompetitionRules rules(data, trGara, user);
    rules.open(0);
    ds::Dataset& record = rules.tbGara;
    record.field(QStringLiteral("GA_DESCRI")).setValue(QStringLiteral("Gara"));
    record.field(QStringLiteral("GA_TIPO")).setValue(1);  // 28 butts, 6 a butt: 168 places

    struct Field {
        const char* name;
        qint64 least, most;
    };
    const Field fields[] = {
        {"GA_NUMPIAZZ", 1, competition::CompetitionRules::MaxButts},
        {"GA_POSTI", 0, competition::CompetitionRules::MaxPlaces},
        {"GA_NUMMAX", 0, competition::CompetitionRules::MaxArchersPerButt},
        {"GA_NUMMIN", 0, competition::CompetitionRules::MaxArchersPerButt},
        {"GA_MIGLIORI_COMP", 1, competition::CompetitionRules::MaxCompanyScores},
    };
    const QVariant wrong[] = {
        QVariant(qint64(-1)),
        QVariant(qint64(2147483648LL)),          // 2^31: past the column
        QVariant(qint64(4294967596LL)),          // 2^32 + 300: 300 once cut to 32 bits
        QVariant(QStringLiteral("4294967596")),  // as typed in the window
        QVariant(QStringLiteral("-3")),
    };
    for (const Field& f : fields) {
        ds::Field& field = record.field(QString::fromLatin1(f.name));
        const QVariant before = field.value();
        for (const QVariant& value : wrong) {
            SCOPED_TRACE(std::string(f.name) + " = " + value.toString().toStdString());
            try {
                field.setValue(value);
                ADD_FAILURE() << "accepted";
            } catch (const ds::UserError& e) {
                EXPECT_TRUE(
                    e.message().contains(QStringLiteral("da %1 a %2").arg(f.least).arg(f.most)))
                    << e.message().toStdString();
            }
            EXPECT_EQ(field.value(), before);
        }
        // the ends of the range are taken
        field.setValue(f.least);
        field.setValue(f.most);
        field.setValue(before);
    }
    rules.save();
    EXPECT_EQ(storedValue(data.dbTrivola, QStringLiteral("select GA_NUMPIAZZ || '/' || GA_POSTI "
                                                         "from GARE")),
              QVariant(QStringLiteral("28/168")));
    trGara.commit();
    data.DataModuleDestroy();
}

}  // namespace
