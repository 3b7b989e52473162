#pragma once

namespace snapvane::imaging {

// Lets the calling worker thread yield to the UI thread and to the network thread of this
// process whenever they want a core, without giving up any share that other programs compete
// for. Once per thread; later calls do nothing.
void lowerCurrentThreadPriority();

} // namespace snapvane::imaging
