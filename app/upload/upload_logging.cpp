/*
 * Defines the logging category with warnings as its default threshold.
 */
#include "app/upload/upload_logging.h"

namespace snapvane::upload {

Q_LOGGING_CATEGORY(lcUpload, "snapvane.upload", QtWarningMsg)

} // namespace snapvane::upload
