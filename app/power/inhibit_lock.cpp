/*
 * Carries the action that undoes a lock from owner to owner, leaving an empty function behind so
 * that a single object runs it.
 */
#include "app/power/inhibit_lock.h"

#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace snapvane::power {

InhibitLock InhibitLock::fromDescriptor(int fd) {
#ifdef _WIN32
    return InhibitLock([fd] { ::_close(fd); });
#else
    return InhibitLock([fd] { ::close(fd); });
#endif
}

InhibitLock::InhibitLock(InhibitLock&& other) noexcept
    : release_(std::exchange(other.release_, nullptr)) {}

InhibitLock& InhibitLock::operator=(InhibitLock&& other) noexcept {
    // Without this check, moving a lock onto itself would release it.
    if (this != &other) {
        release();
        release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
}

void InhibitLock::release() {
    // Emptied before the call, so a nested or repeated release finds nothing to run.
    if (auto release = std::exchange(release_, nullptr))
        release();
}

} // namespace snapvane::power
