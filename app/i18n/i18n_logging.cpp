/*
 * Holds the single definition of the logging category that the header declares.
 */
#include "app/i18n/i18n_logging.h"

namespace snapvane::i18n {

Q_LOGGING_CATEGORY(lcI18n, "snapvane.i18n", QtWarningMsg)

} // namespace snapvane::i18n
