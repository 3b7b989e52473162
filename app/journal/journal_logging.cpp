/*
 * Defines the journal's logging category, with warnings as its default threshold.
 */
#include "app/journal/journal_logging.h"

namespace snapvane::journal {

Q_LOGGING_CATEGORY(lcJournal, "snapvane.journal", QtWarningMsg)

} // namespace snapvane::journal
