#pragma once

#include <QLoggingCategory>

namespace snapvane::upload {

// "snapvane.upload": warnings show by default, info and debug once QT_LOGGING_RULES enables them.
Q_DECLARE_LOGGING_CATEGORY(lcUpload)

} // namespace snapvane::upload
