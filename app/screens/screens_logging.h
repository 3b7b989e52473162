#pragma once

#include <QLoggingCategory>

namespace snapvane::screens {

// "snapvane.screens": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcScreens)

} // namespace snapvane::screens
