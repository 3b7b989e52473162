#pragma once

#include <QLoggingCategory>

namespace snapvane::power {

// "snapvane.power": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcPower)

} // namespace snapvane::power
