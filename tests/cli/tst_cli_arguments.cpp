// snapvane-cli's argument conventions, run as a process: exit code, and which stream carries
// which text (the other stays empty). None of these cases gets as far as the service.
#include "cli_run.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

using snapvane::testsupport::cliEnvironment;
using snapvane::testsupport::CliRun;
using snapvane::testsupport::runCli;

// Each test launches the real binary and judges it by exit code and output. Qt Test pairs a slot
// with the _data slot of the same name and runs it once per row. The tests are independent of one
// another apart from the working folder they share.
class TestCliArguments : public QObject {
    Q_OBJECT
  private slots:
    void cases_data();
    void cases();
    void everyCommandListedHasItsOwnHelp();
    void ctrlCAtThePasswordPromptGivesTheEchoBack();
    void withoutAKeyring_data();
    void withoutAKeyring();

  private:
    // Shared by all rows and expected to stay empty: a file left by one run would also make the
    // later rows of cases() fail.
    QTemporaryDir folder_;
};

// Values in a row must follow the order and types of the columns below, or QFETCH in cases()
// fails.
void TestCliArguments::cases_data() {
    QTest::addColumn<QStringList>("args");
    // 0 for help and version, 2 for refused arguments, 1 when the arguments were accepted but the
    // work failed, as in the last row with its missing photo.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // expected in stdout; empty: stdout stays empty
    QTest::addColumn<QString>("err"); // expected in stderr; empty: stderr stays empty

    const QString toolUsage = QStringLiteral("usage: snapvane-cli [options] COMMAND");
    // The literals are joined at compile time, so SNAPVANE_VERSION has to be a string literal. The
    // newline makes sure nothing follows the version on its line.
    const QString version = QStringLiteral("snapvane-cli " SNAPVANE_VERSION "\n");

    // Help and version: stdout, 0.
    QTest::newRow("--help") << QStringList{"--help"} << 0 << toolUsage << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << toolUsage << "";
    QTest::newRow("help") << QStringList{"help"} << 0 << toolUsage << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
    QTest::newRow("help COMMAND") << QStringList{"help", "upload"} << 0
                                  << "usage: snapvane-cli upload --event ID [options] FOLDER"
                                  << "";
    QTest::newRow("COMMAND -h") << QStringList{"qr", "-h"} << 0
                                << "usage: snapvane-cli qr (--text TEXT | --text-file FILE)"
                                << "";
    // Help wins over what the command itself would refuse, and reads no password.
    QTest::newRow("help with a wrong event")
        << QStringList{"upload", "--event", "x", "--help"} << 0 << "--event <ID>"
        << "";
    QTest::newRow("login help") << QStringList{"login", "--help"} << 0 << "USERNAME"
                                << "";

    // Wrong arguments: stderr, 2.
    QTest::newRow("nothing") << QStringList{} << 2 << ""
                             << "Commands:";
    // An option before the command belongs to the tool, so the message starts with
    // "snapvane-cli:"; after the command it starts with "snapvane-cli upload:" or the like.
    QTest::newRow("unknown tool option") << QStringList{"--verbose", "events"} << 2 << ""
                                         << "snapvane-cli: unknown option --verbose";
    QTest::newRow("unknown command") << QStringList{"uplaod"} << 2 << ""
                                     << "snapvane-cli: unknown command 'uplaod'";
    QTest::newRow("help for an unknown command") << QStringList{"help", "sync"} << 2 << ""
                                                 << "no command 'sync'";
    QTest::newRow("unknown command option")
        << QStringList{"upload", "--event", "1", "--fast", "."} << 2 << ""
        << "snapvane-cli upload: unknown option --fast\n"
           "usage: snapvane-cli upload --event ID [options] FOLDER\n"
           "Try 'snapvane-cli upload --help'";
    // All unknown options are reported in one message, in the order given, rather than stopping at
    // the first.
    QTest::newRow("two unknown options") << QStringList{"events", "--colour", "-x"} << 2 << ""
                                         << "unknown options --colour, -x";
    // --version is accepted in place of a command, not after one.
    QTest::newRow("version is the tool's") << QStringList{"events", "--version"} << 2 << ""
                                           << "unknown option --version";
    QTest::newRow("missing argument") << QStringList{"prepare", "a.jpg"} << 2 << ""
                                      << "snapvane-cli prepare: missing OUTPUT.jpg";
    QTest::newRow("missing arguments") << QStringList{"prepare"} << 2 << ""
                                       << "missing PHOTO OUTPUT.jpg";
    QTest::newRow("extra argument") << QStringList{"login", "a", "b"} << 2 << ""
                                    << "unexpected argument 'b'";
    // An empty string still fills its position, so the complaint is about PHOTO being empty and
    // not about a missing argument.
    QTest::newRow("empty argument") << QStringList{"prepare", "", "out.jpg"} << 2 << ""
                                    << "PHOTO is empty";
    QTest::newRow("option without its value")
        << QStringList{"login", "a", "--service-url"} << 2 << ""
        << "missing value after '--service-url'";
    QTest::newRow("value for a switch") << QStringList{"events", "--json=yes"} << 2 << ""
                                        << "unexpected value after '--json'";
    QTest::newRow("option given twice")
        << QStringList{"upload", "--event=1", "--event=2", "."} << 2 << ""
        << "--event is given more than once";
    QTest::newRow("required option missing") << QStringList{"upload", "."} << 2 << ""
                                             << "--event ID is required";
    // The message rejects the value x1, which shows that -event was read as --event and not as a
    // bundle of short options.
    QTest::newRow("single dash long option")
        << QStringList{"upload", "-event", "x1", "."} << 2 << ""
        << "not 'x1'";
    QTest::newRow("both QR sources")
        << QStringList{"qr", "--text", "x", "--text-file", "f", "out.png"} << 2 << ""
        << "give either --text or --text-file";
    QTest::newRow("no QR source") << QStringList{"qr", "out.png"} << 2 << ""
                                  << "give either --text or --text-file";

    // After "--" a name that starts with a dash is an argument, not an option.
    QTest::newRow("-- ends the options")
        << QStringList{"prepare", "--", "-missing.jpg", "o.jpg"} << 1 << ""
        << "-missing.jpg: ";
}

void TestCliArguments::cases() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QVERIFY(folder_.isValid());
    // Standard input is empty and closed, so a case that wrongly asked for a password would get
    // end of input instead of hanging.
    const CliRun run = runCli(args, {}, cliEnvironment(), folder_.path());
    QCOMPARE(run.exitCode, exitCode);
    // An empty expectation needs an exact comparison, because contains() is true for an empty
    // string and would let stray output through.
    if (out.isEmpty())
        QCOMPARE(run.out, QString());
    else
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
    if (err.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // Nothing was written by a call that only helped or refused its arguments.
    QVERIFY(QDir(folder_.path()).isEmpty());
}

// The tool's help lists the commands; each must answer its own --help with its usage line.
void TestCliArguments::everyCommandListedHasItsOwnHelp() {
    const CliRun tool = runCli({QStringLiteral("--help")}, {}, cliEnvironment(), folder_.path());
    // The leading newline ties the match to a heading at the start of a line, not to the word
    // inside other text.
    const qsizetype start = tool.out.indexOf(QLatin1String("\nCommands:\n"));
    QVERIFY(start >= 0);
    QStringList names;
    // 11 is the length of the searched text: one newline, nine characters of "Commands:" and
    // another newline. The first piece is therefore the first command's line.
    for (const QString& line : tool.out.mid(start + 11).split(QLatin1Char('\n'))) {
        // The list ends at the first line without a two-space indent; each indented line before it
        // counts as one command.
        if (!line.startsWith(QLatin1String("  ")))
            break;
        // Takes the first word: "  upload   Send photos" is simplified to "upload Send photos" and
        // gives "upload".
        names << line.simplified().section(QLatin1Char(' '), 0, 0);
    }
    // Compares order as well as content, so a new command must be added here at the place where
    // the help shows it. It also stops an empty list from passing the loop below.
    QCOMPARE(names, QStringList({"events", "login", "logout", "prepare", "qr", "upload"}));
    for (const QString& name : names) {
        const CliRun run =
            runCli({name, QStringLiteral("--help")}, {}, cliEnvironment(), folder_.path());
        QCOMPARE(run.exitCode, 0);
        // The space after the name keeps a longer name with the same beginning from matching.
        QVERIFY2(run.out.startsWith(QStringLiteral("usage: snapvane-cli %1 ").arg(name)),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(QLatin1String("-h, --help")));
        QVERIFY(run.err.isEmpty());
    }
}

// On a real terminal (a pseudo-terminal here) the password is typed without echo; Ctrl-C at the
// prompt must not leave the terminal that way.
void TestCliArguments::ctrlCAtThePasswordPromptGivesTheEchoBack() {
    int master = -1;
    int terminal = -1;
    QVERIFY(::openpty(&master, &terminal, nullptr, nullptr, nullptr) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // login_tty starts a new session with the pseudo-terminal as controlling terminal and standard
    // streams; without that, Ctrl-C would not raise SIGINT in the child. If exec fails, _exit
    // leaves with 127 without running the test program's own cleanup in the forked copy.
    if (child == 0) {
        ::close(master);
        ::login_tty(terminal);
        ::execl(SNAPVANE_CLI_BINARY, "snapvane-cli", "login", "someone@example.com", nullptr);
        ::_exit(127);
    }
    QByteArray shown;
    const QDeadlineTimer deadline(30000);
    // The prompt may arrive in pieces, so the output is accumulated and searched again after each
    // read.
    while (!shown.contains("Password: ") && !deadline.hasExpired()) {
        pollfd ready{master, POLLIN, 0};
        char buffer[256];
        // The 100 ms limit lets the loop get back to the deadline check while the command is
        // silent.
        if (::poll(&ready, 1, 100) > 0) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            shown.append(buffer, got);
        }
    }
    QVERIFY2(shown.contains("Password: "), shown.constData());
    termios settings{};
    QVERIFY(::tcgetattr(terminal, &settings) == 0);
    // Echo must already be off when the prompt shows; a command that printed the prompt first
    // could fail here.
    QVERIFY(!(settings.c_lflag & ECHO));

    QCOMPARE(::write(master, "\x03", 1), ssize_t(1)); // the terminal turns it into SIGINT
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The command must die from the signal itself. Catching it and exiting with a code such as 130
    // would not satisfy this, so a handler that restores the echo has to let SIGINT end the
    // process afterwards.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGINT);
    // The parent kept its own descriptor for the terminal side open, so the settings can still be
    // read after the child is gone.
    QVERIFY(::tcgetattr(terminal, &settings) == 0);
    QVERIFY(settings.c_lflag & ECHO);
    ::close(terminal);
    ::close(master);
}

void TestCliArguments::withoutAKeyring_data() {
    QTest::addColumn<QStringList>("args");
    // The start of the message, which differs by command; the reason after it is the same for all
    // rows and is checked in the test.
    QTest::addColumn<QString>("failure");
    QTest::newRow("logout") << QStringList{"logout"} << "logout failed: ";
    QTest::newRow("login") << QStringList{"login", "someone@example.com"} << "login failed: ";
    QTest::newRow("events") << QStringList{"events"} << "could not list the events: ";
}

// Where no Secret Service runs (a server, an ssh session) the message says what is missing.
void TestCliArguments::withoutAKeyring() {
    QFETCH(QStringList, args);
    QFETCH(QString, failure);
    // A new home for each row, so no settings or data of the user or of an earlier row play a
    // part.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = cliEnvironment();
    // Points at a socket that does not exist, so connecting to the session bus fails even on a
    // desktop where a keyring is running.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/snapvane-dead-bus"));
    // Without a display, D-Bus cannot find or launch a session bus through X11.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home.path());
    // Set explicitly because inherited XDG values would take precedence over the new HOME.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // The input serves as the password for login; the other two rows receive it as well, which
    // keeps the call the same.
    const CliRun run = runCli(args, "secret\n", environment, folder_.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(failure), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("needs a Secret Service")), qPrintable(run.err));
    // The password must not turn up in the error text. The search is case-sensitive, so the
    // "Secret Service" required above does not match it, and standard output was already found
    // empty.
    QVERIFY(!run.err.contains(QLatin1String("secret")));
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCliArguments)
#include "tst_cli_arguments.moc"
