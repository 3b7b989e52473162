#include "app/service/ca_file_location.h"

#include "app/service/deployment_settings.h"

#include <QDir>
#include <QStandardPaths>

namespace snapvane::service {

QString caFileLocation(const QString& setting, const QString& dataHome) {
    if (setting.isEmpty() || QDir::isAbsolutePath(setting))
        return setting;
    return QDir::cleanPath(dataHome + QLatin1Char('/') + setting);
}

QString compiledCaFileLocation() {
    // The generic data folder, not the app's own: the dev service is another program.
    return caFileLocation(compiledExtraCaFile(),
                          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

} // namespace snapvane::service
