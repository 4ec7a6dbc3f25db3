#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/report/DesignerWindow.h"
#include "registers/ImpostazioniForm.h"
#include "reports/TemplateDesign.h"
#include "scoring/ScoringFixture.h"

namespace {

const QString Shipped = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

QByteArray contentOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& file, const QByteArray& content) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// What the build does with a template beside the program (the same script the build runs).
int stage(const QString& source, const QString& target) {
    return QProcess::execute(QStringLiteral("cmake"),
                             {QStringLiteral("-DSOURCE=") + source, QStringLiteral("-DTARGET=") + target,
                              QStringLiteral("-P"),
                              QStringLiteral(TRIVOLA_SOURCE_DIR "/cmake/StageOnce.cmake")});
}

class TemplateDesignTest : public ScoringFixture {};

}  // namespace

TEST(TemplateStaging, ABuildNeverOverwritesATemplateTheClubChanged) {
    QTemporaryDir program;
    const QString shipped = Shipped + QStringLiteral("/BusteScore.rep");
    const QString mine = program.filePath(QStringLiteral("BusteScore.rep"));
    ASSERT_EQ(stage(shipped, mine), 0);
    EXPECT_EQ(contentOf(mine), contentOf(shipped));  // the first build puts it there
    writeFile(mine, "<report name=\"BusteScore\"/>\n");
    ASSERT_EQ(stage(shipped, mine), 0);
    EXPECT_EQ(contentOf(mine), QByteArray("<report name=\"BusteScore\"/>\n"));
}

TEST_F(TemplateDesignTest, TheSettingsOpenTheDesignerOnTheTwoTemplatesBesideTheProgram) {
    QTemporaryDir program;
    for (const char* name : {"BusteScore", "Etichette"}) {
        ASSERT_TRUE(QFile::copy(Shipped + QStringLiteral("/%1.rep").arg(QLatin1String(name)),
                                program.filePath(QStringLiteral("%1.rep").arg(QLatin1String(name)))));
    }
    TImpostazioniForm settings(data);
    settings.setProgramDir(program.path());
    QStringList opened;
    settings.runDesigner = [&](report::DesignerWindow& designer) {
        opened << designer.editor().file();
        // every name the shipped template uses is known to the designer
        EXPECT_EQ(designer.editor().templateFault(), QString());
    };
    settings.BitBtn6->click();
    settings.BitBtn7->click();
    EXPECT_EQ(opened, (QStringList{program.filePath(QStringLiteral("BusteScore.rep")),
                                   program.filePath(QStringLiteral("Etichette.rep"))}));
    EXPECT_EQ(reports::originalTemplate(program.path(), QStringLiteral("Etichette")),
              program.filePath(QStringLiteral("ModelliOriginali/Etichette.rep")));
}
