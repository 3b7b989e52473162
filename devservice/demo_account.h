#pragma once

#include <string>

namespace snapvane::devservice {

class PhotoStore;

// Makes the demo user with its events and photos on first start; later starts only bring its
// password in line with `password`.
void seedDemoAccount(PhotoStore& store, const std::string& password);

} // namespace snapvane::devservice
