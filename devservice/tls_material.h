#pragma once

#include <filesystem>

namespace snapvane::devservice {

// The service's own certificate authority and its server certificate for 127.0.0.1 and
// localhost, made on first use in one folder. Several processes may call ensure() on the same
// folder at once: a lock file serialises them and every file is written to a temporary name and
// renamed into place, so nobody ever reads half a file.
class TlsMaterial {
  public:
    static TlsMaterial ensure(const std::filesystem::path& dir);

    std::filesystem::path caCertFile;
    std::filesystem::path serverCertFile;
    std::filesystem::path serverKeyFile;
};

} // namespace snapvane::devservice
