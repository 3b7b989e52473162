/*
 * Keeps request entries in arrival order behind one mutex. A reader gets a JSON array copied under
 * the lock, so later adds or clears do not alter it.
 */
#include "request_log.h"

namespace snapvane::devservice {

void RequestLog::add(nlohmann::json entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    while (entries_.size() > capacity)
        entries_.pop_front();
}

nlohmann::json RequestLog::all() {
    std::lock_guard lock(mutex_);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : entries_)
        out.push_back(e);
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace snapvane::devservice
