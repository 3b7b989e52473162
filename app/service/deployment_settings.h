#pragma once

#include <QString>

namespace snapvane::service {

// The deployment settings compiled into the program (CMake cache variables).

// Absolute HTTPS base URL of the photo service API, ending with "/".
QString compiledServiceBaseUrl();
// Absolute HTTPS base URL of the service's web front end, ending with "/".
QString webFrontEndBaseUrl();
// PEM file of one extra trusted CA for builds that talk to the local dev service, as configured:
// absolute, or relative to the user's data folder (see caFileLocation()); empty for none.
QString compiledExtraCaFile();

} // namespace snapvane::service
