#pragma once

#include <QLoggingCategory>

namespace snapvane::journal {

// "snapvane.journal": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcJournal)

} // namespace snapvane::journal
