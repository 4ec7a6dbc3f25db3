// trivola-createdb's command line: a usage text for help, and a clear refusal of what is not one
// file of this computer (an option, no file, two files, a server's database), so that it never
// makes a database named "--help" or a folder named "host:".
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "CreateDatabase.h"

namespace {

using createdb::Request;

// name becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores, as gtest requires.
struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    Request::Kind kind;
    QString text;  // Refused: the reason; Create: the path
};

// Adds nothing to its base; it gives TEST_P and the instantiation below a common suite name.
class CreateDbArguments : public ::testing::TestWithParam<ArgumentsCase> {};

}  // namespace

TEST_P(CreateDbArguments, AreReadAsTheUserMeantThem) {
    const ArgumentsCase& c = GetParam();
    const Request request = createdb::readArguments(c.arguments);
    EXPECT_EQ(request.kind, c.kind);
    // A help request is compared by its text as well, and its cases expect that to be empty.
    EXPECT_EQ(request.kind == Request::Kind::Create ? request.path : request.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    CreateDb, CreateDbArguments,
    ::testing::Values(
        ArgumentsCase{"LongHelp", {"--help"}, Request::Kind::Help, {}},
        ArgumentsCase{"ShortHelp", {"-h"}, Request::Kind::Help, {}},
        ArgumentsCase{"WindowsHelp", {"/?"}, Request::Kind::Help, {}},
        ArgumentsCase{
            "NoFile", {}, Request::Kind::Refused, "manca il file del database da creare."},
        ArgumentsCase{"UnknownOption",
                      {"--force", "a.fdb"},
                      Request::Kind::Refused,
                      "opzione sconosciuta: --force"},
        ArgumentsCase{"TwoFiles",
                      {"a.fdb", "b.fdb"},
                      Request::Kind::Refused,
                      "va indicato un solo file di database, non 2."},
        ArgumentsCase{
            "BlankName", {"  "}, Request::Kind::Refused, "il nome del file del database è vuoto."},
        ArgumentsCase{"ServerAndPath",
                      {"host:/srv/trivola.fdb"},
                      Request::Kind::Refused,
                      "\"host:/srv/trivola.fdb\" indica un database su un server Firebird: "
                      "trivola-createdb crea soltanto un file di questo computer."},
        ArgumentsCase{"ServerWithPort",
                      {"host/3050:C:\\Trivola\\DB.FDB"},
                      Request::Kind::Refused,
                      "\"host/3050:C:\\Trivola\\DB.FDB\" indica un database su un server "
                      "Firebird: trivola-createdb crea soltanto un file di questo computer."},
        ArgumentsCase{"ServerUrl",
                      {"inet://host/db.fdb"},
                      Request::Kind::Refused,
                      "\"inet://host/db.fdb\" indica un database su un server Firebird: "
                      "trivola-createdb crea soltanto un file di questo computer."},
        ArgumentsCase{
            "DriveLetter", {"C:\\Trivola\\DB.FDB"}, Request::Kind::Create, "C:\\Trivola\\DB.FDB"},
        ArgumentsCase{
            "ColonFurtherDown", {"./prove/a:b.fdb"}, Request::Kind::Create, "./prove/a:b.fdb"},
        ArgumentsCase{
            "PlainFile", {"/tmp/DB_TRIVOLA.FDB"}, Request::Kind::Create, "/tmp/DB_TRIVOLA.FDB"}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// The tool as the user runs it: help on the standard output, a refusal with the usage, and
// nothing made in the folder it runs in.
TEST(CreateDbTool, HelpAndRefusalsMakeNoFileAndNoFolder) {
    // Both runs below share this folder, so one look at the end covers them both.
    QTemporaryDir here;
    ASSERT_TRUE(here.isValid());
    // Starts a new process for each call and overwrites out and err, so they must be checked
    // before the next call.
    const auto run = [&](const QStringList& arguments, QByteArray& out, QByteArray& err) {
        QProcess tool;
        tool.setWorkingDirectory(here.path());
        // TRIVOLA_CREATEDB has to be a string literal, because QStringLiteral works on nothing
        // else.
        tool.start(QStringLiteral(TRIVOLA_CREATEDB), arguments);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns the
        // exit code. Waiting for the end first also means that both outputs are complete when
        // read.
        EXPECT_TRUE(tool.waitForFinished(60000));
        out = tool.readAllStandardOutput();
        err = tool.readAllStandardError();
        return tool.exitCode();
    };
    QByteArray out, err;
    EXPECT_EQ(run({QStringLiteral("--help")}, out, err), 0);
    EXPECT_TRUE(out.startsWith("uso: trivola-createdb FILE.FDB\n")) << out.toStdString();
    // Exit code 2 tells a refusal from help, which ends with 0.
    EXPECT_EQ(run({QStringLiteral("host:/srv/trivola.fdb")}, out, err), 2);
    EXPECT_TRUE(err.startsWith("trivola-createdb: \"host:/srv/trivola.fdb\" indica un database"))
        << err.toStdString();
    // The reason comes first and the usage after it, hence contains here and startsWith above.
    EXPECT_TRUE(err.contains("uso: trivola-createdb FILE.FDB"));
    EXPECT_EQ(QDir(here.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}
