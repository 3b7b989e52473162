#pragma once

#include <QLoggingCategory>

namespace snapvane::settings {

// "snapvane.settings": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

} // namespace snapvane::settings
