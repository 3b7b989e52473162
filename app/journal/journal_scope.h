#pragma once

#include <cstdint>
#include <string>

namespace snapvane::journal {

// Whose uploads a journal question is about: one event of one account on one service.
struct JournalScope {
    std::string service; // the service's base address
    std::string account; // the e-mail address the token was obtained with
    std::int64_t eventId = 0;
};

} // namespace snapvane::journal
