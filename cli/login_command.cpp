// snapvane-cli login USERNAME: checks the account with the service and keeps its token in the
// same protected store the app uses. The password is the first line of standard input.
#include "cli_support.h"
#include "command_registry.h"
#include "invocation.h"
#include "service_session.h"

#include "app/i18n/language_choice.h"
#include "app/i18n/text_lookup.h"
#include "app/i18n/translation_table.h"
#include "app/service/blocking_wait.h"
#include "app/service/login_service.h"
#include "app/service/network_manager.h"
#include "app/settings/preference_store.h"

#include <QCoroTask>
#include <QLocale>

#include <csignal>
#include <iostream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using namespace snapvane;

#ifdef _WIN32
// The console's input mode from before the prompt, put back if Ctrl-C ends the program while
// echo is off: the mode outlives the process.
DWORD savedConsoleMode = 0;

BOOL WINAPI restoreConsoleAndLeave(DWORD) {
    ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), savedConsoleMode);
    return FALSE;
}

std::string readPassword() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const bool quiet = ::GetConsoleMode(input, &savedConsoleMode) != 0;
    if (quiet) {
        ::SetConsoleCtrlHandler(restoreConsoleAndLeave, TRUE);
        ::SetConsoleMode(input, savedConsoleMode & ~DWORD(ENABLE_ECHO_INPUT));
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
    }
    std::string line;
    std::getline(std::cin, line);
    if (quiet) {
        ::SetConsoleMode(input, savedConsoleMode);
        ::SetConsoleCtrlHandler(restoreConsoleAndLeave, FALSE);
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
#else
// The terminal's settings from before the prompt. A signal that ends the program while echo is
// off puts them back first: otherwise the shell is left typing blind.
termios savedTerminal{};
constexpr int leavingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restoreTerminalAndLeave(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, "\n", 1);
    ::signal(signal, SIG_DFL);
    ::raise(signal); // delivered as the handler returns: the program ends by the signal
}

// Echo is switched off only while reading from a terminal, and restored however reading ends.
std::string readPassword() {
    const bool quiet =
        ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    struct sigaction previous[std::size(leavingSignals)]{};
    if (quiet) {
        struct sigaction restore {};
        restore.sa_handler = restoreTerminalAndLeave;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < std::size(leavingSignals); ++i)
            ::sigaction(leavingSignals[i], &restore, &previous[i]);
        termios noEcho = savedTerminal;
        noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
    }
    std::string line;
    std::getline(std::cin, line);
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        for (std::size_t i = 0; i < std::size(leavingSignals); ++i)
            ::sigaction(leavingSignals[i], &previous[i], nullptr);
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
#endif

// The wrong-credentials line in the language the app would choose for this user.
QString wrongCredentialsText() {
    std::optional<std::string> stored;
    try {
        if (auto locale = settings::PreferenceStore::instance().getString(QStringLiteral("locale")))
            stored = locale->toStdString();
    } catch (const std::exception&) {
        // An unreadable preference only costs the stored language choice.
    }
    const std::string system =
        QLocale::system().name().section(QLatin1Char('_'), 0, 0).toStdString();
    const i18n::Language language = i18n::chooseLanguage(stored, system);
    auto texts = i18n::loadLanguageTexts(language.tag());
    if (!texts)
        texts = i18n::loadLanguageTexts("en");
    i18n::TextLookup lookup(texts.value_or(nlohmann::json::object()));
    return QString::fromStdString(lookup.translate("login.wrongCredentials"));
}

int run(const cli::Invocation& invocation) {
    const QString username = invocation.arguments().first();
    if (const int status = cli::connectService(invocation.serviceOptions()); status != cli::exitOk)
        return status;

    service::LoginRequest request{username.toStdString(), readPassword()};
    try {
        const service::UserModel user =
            service::blockingWait(service::LoginService::instance().login(std::move(request)));
        // A token counts only together with a true success flag; anything else is a refusal and
        // leaves the stored token as it was.
        if (!user.Token || user.BasariDurumu != true) {
            cli::printError(wrongCredentialsText());
            return cli::exitWrongCredentials;
        }
    } catch (const std::exception& e) {
        cli::printError(QStringLiteral("login failed: %1").arg(cli::describeServiceFailure(e)));
        return cli::exitFailure;
    }
    cli::printLine(QStringLiteral("logged in as %1").arg(username));
    return cli::exitOk;
}

const cli::CommandRegistration registration{{
    .name = QStringLiteral("login"),
    .summary = QStringLiteral("Log in; the token goes to the system keyring, as in the app."),
    .details = QStringLiteral("The password is the first line of standard input (not shown "
                              "while typed at a terminal)."),
    .arguments = {{QStringLiteral("USERNAME"), QStringLiteral("The account's e-mail address.")}},
    .usesService = true,
    .run = run,
}};

} // namespace
