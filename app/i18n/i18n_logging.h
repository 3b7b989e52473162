#pragma once

#include <QLoggingCategory>

namespace snapvane::i18n {

// "snapvane.i18n": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcI18n)

} // namespace snapvane::i18n
