#pragma once

#include <functional>

namespace snapvane::power {

// One inhibitor lock that is held: released once, by release() or when it goes away.
class InhibitLock {
  public:
    InhibitLock() = default;
    explicit InhibitLock(std::function<void()> release) : release_(std::move(release)) {}
    // The login manager's lock: the lock lasts as long as this descriptor is open.
    static InhibitLock fromDescriptor(int fd);

    InhibitLock(InhibitLock&& other) noexcept;
    InhibitLock& operator=(InhibitLock&& other) noexcept;
    InhibitLock(const InhibitLock&) = delete;
    InhibitLock& operator=(const InhibitLock&) = delete;
    ~InhibitLock() { release(); }

    bool held() const { return bool(release_); }
    void release();

  private:
    std::function<void()> release_;
};

} // namespace snapvane::power
