#pragma once

#include <QLoggingCategory>

namespace snapvane::watch {

// "snapvane.watch": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcWatch)

} // namespace snapvane::watch
