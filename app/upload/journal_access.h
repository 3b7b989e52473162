#pragma once

#include "app/journal/journal_scope.h"
#include "app/journal/upload_journal.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>

namespace snapvane::upload {

// The process's upload journal, beside the preference file in the per-user data folder; opened
// at first use and shared by every run of the process.
std::shared_ptr<journal::UploadJournal> sharedUploadJournal();

// The current login's scope for an event: the service's base address, the account stored with
// the token (lower-cased, as the service does not tell case apart) and the event. An account that
// cannot be read counts as none.
QCoro::Task<journal::JournalScope> currentJournalScope(std::int64_t eventId);

} // namespace snapvane::upload
