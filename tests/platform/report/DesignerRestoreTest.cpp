// A template beside the program that cannot be read no longer locks the club out of the
// designer: the settings window names the fault and offers the shipped template in its place.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/report/DesignerWindow.h"
#include "shell/ImpostazioniForm.h"
#include "reports/TemplateDesign.h"
#include "scoring/ScoringFixture.h"
#include "support/RecordingReporter.h"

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

QString faultOf(const QString& file) {
    try {
        report::readTemplate(file);
    } catch (const report::TemplateError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QString offer(const QString& fault) {
    return fault + QStringLiteral(
                       "\n\nIl modello non si può aprire. Ripristinare il modello "
                       "originale? Le modifiche fatte al modello andranno perse.");
}

const QString Caption = QStringLiteral("Ripristina modello originale");

// A program folder as the build lays it out: the labels and envelopes beside the program, the
// shipped ones in ModelliOriginali.
class DesignerRestoreTest : public ScoringFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(program.isValid());
        ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("ModelliOriginali")));
        for (const char* name : {"BusteScore", "Etichette"}) {
            const QString rep = QStringLiteral("%1.rep").arg(QLatin1String(name));
            ASSERT_TRUE(QFile::copy(Shipped + u'/' + rep, program.filePath(rep)));
            ASSERT_TRUE(QFile::copy(Shipped + u'/' + rep,
                                    program.filePath(QStringLiteral("ModelliOriginali/") + rep)));
            QFile::setPermissions(program.filePath(rep), QFile::ReadOwner | QFile::WriteOwner);
        }
        labels = program.filePath(QStringLiteral("Etichette.rep"));
    }

    QTemporaryDir program;
    QString labels;
    RecordingReporter errors;  // an error the window does not handle, kept instead of a box
};

}  // namespace

// What an older designer could save: a sheet 5 mm wide, label gaps that leave no label, a
// height that is not a number; and a file cut short.
TEST_F(DesignerRestoreTest, ATemplateThatCannotBeOpenedIsRestoredFromTheSettings) {
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"page 5 mm wide", "<report name=\"Etichette\"><page width=\"5\"/></report>"},
        {"label gaps leaving no room",
         "<report name=\"Etichette\"><page columns=\"4\" column-gap=\"69\"/></report>"},
        {"band height not a number",
         "<report name=\"Etichette\"><band kind=\"summary\" height=\"nan\"/></report>"},
        {"file cut short", contentOf(Shipped + QStringLiteral("/Etichette.rep")).left(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(labels, c.content);
        const QString fault = faultOf(labels);
        ASSERT_FALSE(fault.isEmpty());

        TImpostazioniForm settings(data);
        settings.setProgramDir(program.path());
        int opened = 0;
        settings.runDesigner = [&](report::DesignerWindow& designer) {
            ++opened;
            EXPECT_EQ(designer.editor().file(), labels);
            EXPECT_EQ(designer.editor().templateFault(), QString());
        };
        // kept as it is when the user says no: nothing opens, nothing is written
        user.expectAsk(offer(fault), Caption, ui::Button::No, ui::Button::Yes | ui::Button::No,
                       ui::Icon::Warning);
        settings.BitBtn7->click();
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(contentOf(labels), c.content);

        user.expectAsk(offer(fault), Caption, ui::Button::Yes);
        settings.BitBtn7->click();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(contentOf(labels), contentOf(Shipped + QStringLiteral("/Etichette.rep")));
        EXPECT_TRUE(user.done());
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(u'\n').toStdString();
}

TEST_F(DesignerRestoreTest, AReadableTemplateOpensWithoutAQuestion) {
    TImpostazioniForm settings(data);
    settings.setProgramDir(program.path());
    QStringList opened;
    settings.runDesigner = [&](report::DesignerWindow& designer) {
        opened << designer.editor().file();
    };
    settings.BitBtn6->click();
    settings.BitBtn7->click();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(user.log().isEmpty()) << user.log().join(u'\n').toStdString();
}

// Without the shipped template there is nothing to offer: the fault is shown, the file kept.
TEST_F(DesignerRestoreTest, WithoutTheShippedTemplateTheFaultIsShown) {
    ASSERT_TRUE(QFile::remove(program.filePath(QStringLiteral("ModelliOriginali/Etichette.rep"))));
    const QByteArray broken = "<report name=\"Etichette\"><page width=\"5\"/></report>";
    writeFile(labels, broken);
    TImpostazioniForm settings(data);
    settings.setProgramDir(program.path());
    settings.runDesigner = [](report::DesignerWindow&) { ADD_FAILURE() << "opened"; };
    settings.BitBtn7->click();
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(
        errors.texts[0].startsWith(QStringLiteral("Errore nel modello di stampa %1").arg(labels)))
        << errors.texts[0].toStdString();
    EXPECT_TRUE(user.log().isEmpty());
    EXPECT_EQ(contentOf(labels), broken);
}
