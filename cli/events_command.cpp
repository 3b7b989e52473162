// snapvane-cli events [--json]: the account's events, with the token that "login" stored.
#include "cli_support.h"
#include "command_registry.h"
#include "invocation.h"
#include "service_session.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"

#include <QCoroTask>

#include <cstdio>

namespace {

using namespace snapvane;

// Tabs and line breaks inside a title would break the one-line-per-event format.
QString oneLine(const std::string& text) {
    // Titles are decoded as UTF-8, so the loop below sees whole characters and not single bytes.
    QString line = QString::fromStdString(text);
    for (QChar& c : line) {
        // Tab, CR and LF are control characters; U+2028 and U+2029 belong to other categories and
        // are tested by name. Each becomes one space, so "A\tB\n" turns into "A B ".
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}

int run(const cli::Invocation& invocation) {
    // Has to come before the fetch, which talks through the network manager installed here.
    if (const int status = cli::connectService(invocation.serviceOptions()); status != cli::exitOk)
        return status;

    // Listing sends nothing the service keeps: a service out of reach is waited for.
    int status = cli::exitFailure;
    // On failure the reason is already printed and status holds the code to leave with:
    // exitFailure, or 130 after Ctrl-C during a wait.
    const std::optional<std::vector<service::EventModel>> fetched =
        cli::fetchEventsOrReport(/*waitForLink=*/true, status);
    if (!fetched)
        return status;
    const std::vector<service::EventModel>& events = *fetched;
    // An account without events prints [] here, but no line at all in the tab-separated form.
    if (invocation.isSet(QStringLiteral("json"))) {
        service::Json list = service::Json::array();
        for (const service::EventModel& event : events)
            list.push_back(event.toJson());
        // By default dump throws on invalid UTF-8; replace puts U+FFFD there, so one bad title
        // cannot lose the whole list.
        const std::string text = list.dump(2, ' ', false, service::Json::error_handler_t::replace);
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        return cli::exitOk;
    }
    // Only this form needs oneLine: JSON escapes control characters itself.
    for (const service::EventModel& event : events)
        cli::printLine(QStringLiteral("%1\t%2\t%3")
                           .arg(event.EtkinlikId)
                           .arg(oneLine(event.EtkinlikBaslik))
                           .arg(event.YuklenenResimSayisi));
    return cli::exitOk;
}

const cli::CommandRegistration registration{{
    .name = QStringLiteral("events"),
    .summary = QStringLiteral("List the account's events: id, title, photo count."),
    .details = QStringLiteral("One event a line, tab-separated, or a JSON array with --json.\n"
                              "A service that cannot be reached is tried again after 5 s, 10 s,\n"
                              "20 s ... up to 2 minutes, one line per wait; Ctrl-C stops the wait."),
    .options = {{QStringLiteral("json"), QStringLiteral("Print the events as a JSON array.")}},
    .usesService = true,
    .run = run,
}};

} // namespace
