#pragma once

#include <QLoggingCategory>

namespace snapvane::shell {

// "snapvane.shell": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcShell)

} // namespace snapvane::shell
