// The program as started from a shell: what it says and how it ends on bad arguments.
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(CommandLine, ASettingsFileThatCannotBeReadStopsTheStartWithItsReason)
{
    // One folder serves both kinds of failure: nothing is created under the name "missing", and
    // the folder itself exists but cannot be read as a file.
    const QString folder = TestSupport::freshDirectory("settings-folder");
    const struct { const char *what; QStringList arguments; QProcessEnvironment environment; } cases[] = {
        {"missing file", {"--settings", folder + "/missing"}, QProcessEnvironment::systemEnvironment()},
        {"a folder", {"--settings", folder}, QProcessEnvironment::systemEnvironment()},
        {"missing file from the environment", {}, [&] {
             // Built in a lambda called on the spot because insert() returns nothing to chain on.
             // This case passes no arguments, so the path reaches the program through the variable
             // alone.
             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
             environment.insert("LIVETV_SETTINGS", folder + "/missing");
             return environment;
         }()},
    };
    for (const auto &c : cases) {
        QProcess program;
        program.setProcessEnvironment(c.environment);
        program.start(LIVETV_PROGRAM, c.arguments);
        // Also fails when the program could not be started, so the output and exit code below
        // belong to a run that ended.
        ASSERT_TRUE(program.waitForFinished(60000)) << c.what;
        const QByteArray said = program.readAllStandardError();
        EXPECT_NE(program.exitCode(), 0) << c.what;
        EXPECT_TRUE(said.contains("cannot read the settings file")) << c.what << ": " << said.constData();
    }
}

// The help is for anyone at a terminal, with or without a display (a console, an ssh login).
TEST(CommandLine, HelpNeedsNoDisplayAndNamesTheOptionsAndTheWindowKeys)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as "offscreen" would let a program that does need a
    // display pass.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(LIVETV_PROGRAM, {"--help"});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    // An exit code means something only after a normal exit, so a crash is checked for separately.
    // The help is expected on standard output, unlike the settings error above.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    for (const char *named : {"livetv [options]", "--idiom", "--settings", "--verbose", "Ctrl+R", "window's shape"})
        EXPECT_TRUE(help.contains(named)) << named << " in:\n" << help.toStdString();
}
