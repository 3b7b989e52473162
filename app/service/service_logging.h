#pragma once

#include <QLoggingCategory>

namespace snapvane::service {

// "snapvane.service": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcService)

} // namespace snapvane::service
