#pragma once

#include <string>

namespace snapvane::devservice {

// Small JPEG pictures for the demo events, drawn in code (no sample files shipped).
class DemoPhoto {
  public:
    static std::string make(int width, int height, int variant);
};

} // namespace snapvane::devservice
