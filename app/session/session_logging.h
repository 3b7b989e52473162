#pragma once

#include <QLoggingCategory>

namespace snapvane::session {

// "snapvane.session": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

} // namespace snapvane::session
