#pragma once

namespace snapvane::shell {

// The application module's entry: prepares the texts, sends the window requests and shows
// AppRoot with the login screen. Returns at once; start-up continues on the event loop.
void main();

} // namespace snapvane::shell
