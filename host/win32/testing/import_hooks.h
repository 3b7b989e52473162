#pragma once

namespace snapvane::testing {

// Redirects the executable's imports of the Windows calls the host makes (window class, window
// creation and placement, focus, default processing, quit, COM, console, library lookup) through
// wrappers that log each call and then make it. Only the executable's own calls are seen.
void InstallHostImportHooks();

} // namespace snapvane::testing
