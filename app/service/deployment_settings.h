#pragma once

#include <QString>

namespace snapvane::service {

// The deployment settings compiled into the program (CMake cache variables).

// Absolute HTTPS base URL of the photo service API, ending with "/".
QString compiledServiceBaseUrl();
// Absolute HTTPS base URL of the service's web front end, ending with "/".
QString webFrontEndBaseUrl();
// PEM file of one extra trusted CA for builds that talk to the local dev service; empty for none.
QString compiledExtraCaFile();

} // namespace snapvane::service
