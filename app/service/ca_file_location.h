#pragma once

#include <QString>

namespace snapvane::service {

// The file named by the extra-CA setting: an absolute path as it is, a relative one under the
// user's data folder `dataHome` (where an installed dev service keeps its CA), empty for none.
QString caFileLocation(const QString& setting, const QString& dataHome);

// caFileLocation() of the compiled-in setting in this user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), found when a process starts rather than when it was built.
QString compiledCaFileLocation();

} // namespace snapvane::service
