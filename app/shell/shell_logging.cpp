/*
 * Defines the category for start-up failures and QML load errors.
 */
#include "app/shell/shell_logging.h"

namespace snapvane::shell {

Q_LOGGING_CATEGORY(lcShell, "snapvane.shell", QtWarningMsg)

} // namespace snapvane::shell
