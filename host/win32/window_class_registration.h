#pragma once

namespace snapvane::host {

// Process-wide record of whether the host's window class is registered; made on first use and
// kept until the process ends.
class WindowClassRegistration {
  public:
    static WindowClassRegistration& Instance();

    bool registered = false;

  private:
    WindowClassRegistration() = default;
};

} // namespace snapvane::host
