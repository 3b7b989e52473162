/*
 * Creates the process-wide journal on first request and builds the scope for an event from the
 * current service address and account. Failures to read the account are logged and leave a scope
 * without one, so callers still get a usable result.
 */
#include "app/upload/journal_access.h"

#include "app/journal/journal_logging.h"
#include "app/service/network_manager.h"
#include "app/settings/cache_manager.h"
#include "app/settings/preference_store.h"
#include "app/upload/upload_logging.h"

#include <QDir>

namespace snapvane::upload {

std::shared_ptr<journal::UploadJournal> sharedUploadJournal() {
    // The initializer runs once, even with concurrent first calls; the static keeps its own
    // reference, so the journal outlives its callers' copies.
    static std::shared_ptr<journal::UploadJournal> journal = [] {
        const QString folder = settings::PreferenceStore::defaultFolder();
        // Without a data folder the path stays empty, rather than becoming a bare file name
        // relative to the working directory.
        const QString file =
            folder.isEmpty()
                ? QString()
                : QDir(folder).filePath(QLatin1String(journal::UploadJournal::fileName));
        return std::make_shared<journal::UploadJournal>(
            std::filesystem::path(file.toStdU16String()),
            [](const std::string& line) { qCWarning(journal::lcJournal, "%s", line.c_str()); });
    }();
    return journal;
}

QCoro::Task<journal::JournalScope> currentJournalScope(std::int64_t eventId) {
    journal::JournalScope scope;
    // Service and event are set before the await, so they hold even when the account lookup
    // throws.
    scope.service = service::NetworkManager::instance().baseUrl().toStdString();
    scope.eventId = eventId;
    try {
        const std::optional<QString> account =
            co_await settings::CacheManager::instance().getAccount();
        if (account)
            scope.account = account->trimmed().toLower().toStdString();
    } catch (const std::exception& error) {
        qCWarning(lcUpload, "upload journal: the account is unknown: %s", error.what());
    }
    co_return scope;
}

} // namespace snapvane::upload
