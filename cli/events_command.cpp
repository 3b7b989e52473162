// snapvane-cli events [--json]: the account's events, with the token that "login" stored.
#include "cli_support.h"
#include "command_registry.h"
#include "service_session.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"

#include <QCoroTask>

#include <cstdio>

namespace {

using namespace snapvane;

const QString usage = QStringLiteral("events [--json] [--service-url URL] [--ca-file PEM]");

// Tabs and line breaks inside a title would break the one-line-per-event format.
QString oneLine(const std::string& text) {
    QString line = QString::fromStdString(text);
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}

int run(const QStringList& arguments) {
    QStringList args = arguments;
    const auto options = cli::takeServiceOptions(args);
    if (!options)
        return cli::exitUsage;
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (!args.isEmpty()) {
        cli::printError(QStringLiteral("usage: snapvane-cli %1").arg(usage));
        return cli::exitUsage;
    }
    if (const int status = cli::connectService(*options); status != cli::exitOk)
        return status;

    const std::optional<std::vector<service::EventModel>> fetched = cli::fetchEventsOrReport();
    if (!fetched)
        return cli::exitFailure;
    const std::vector<service::EventModel>& events = *fetched;
    if (json) {
        service::Json list = service::Json::array();
        for (const service::EventModel& event : events)
            list.push_back(event.toJson());
        const std::string text = list.dump(2, ' ', false, service::Json::error_handler_t::replace);
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        return cli::exitOk;
    }
    for (const service::EventModel& event : events)
        cli::printLine(QStringLiteral("%1\t%2\t%3")
                           .arg(event.EtkinlikId)
                           .arg(oneLine(event.EtkinlikBaslik))
                           .arg(event.YuklenenResimSayisi));
    return cli::exitOk;
}

const cli::CommandRegistration registration{{QStringLiteral("events"), usage, run}};

} // namespace
