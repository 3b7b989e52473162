#pragma once

namespace httplib {
class Server;
} // namespace httplib

namespace snapvane::devservice {

struct ServiceState;

// Each group adds its handlers; the state must outlive the server.
void registerApiRoutes(httplib::Server& server, ServiceState& state);
void registerWebRoutes(httplib::Server& server, ServiceState& state);
void registerAdminRoutes(httplib::Server& server, ServiceState& state);

} // namespace snapvane::devservice
