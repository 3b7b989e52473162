#include "app/imaging/thread_priority.h"

#if defined(__linux__)
#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace snapvane::imaging {

namespace {

// Enough for the scheduler to favour a waking UI thread at once; far from idle-only.
constexpr int backgroundNiceness = 5;

} // namespace

void lowerCurrentThreadPriority() {
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#if defined(__linux__)
    // Linux keeps a nice value per thread, and Qt's priorities leave it alone for ordinary
    // threads. Under autogrouping it weighs only against the processes of the same session.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, thread, std::min(current + backgroundNiceness, 19));
#elif defined(_WIN32)
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

} // namespace snapvane::imaging
