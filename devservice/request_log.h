#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <mutex>

namespace snapvane::devservice {

// The API requests received, for tests to inspect; bounded so a long run cannot grow it without
// limit (the oldest entries go first).
class RequestLog {
  public:
    static constexpr std::size_t capacity = 20000;

    void add(nlohmann::json entry);
    nlohmann::json all();
    void clear();

  private:
    std::mutex mutex_;
    std::deque<nlohmann::json> entries_;
};

} // namespace snapvane::devservice
