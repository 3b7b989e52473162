#pragma once

#include "fault_plan.h"
#include "photo_store.h"
#include "request_log.h"
#include "service_options.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>

namespace httplib {
struct Response;
} // namespace httplib

namespace snapvane::devservice {

// What the route groups share. The handlers run on many threads at once: everything here is
// thread-safe on its own.
struct ServiceState {
    static constexpr std::size_t uploadLimit = 64u * 1024 * 1024;

    ServiceState(const std::filesystem::path& dataDir, AnswerStyle style)
        : store(dataDir), answerStyle(static_cast<int>(style)) {}

    std::string webBaseUrl() const;
    // API answers carry their record in the style set at start or through the admin API.
    void sendRecord(httplib::Response& res, int status, const nlohmann::ordered_json& record);

    PhotoStore store;
    FaultPlan faults;
    RequestLog log;
    std::string adminSecret; // written once before the server starts
    std::atomic<int> port{0};
    std::atomic<int> answerStyle;
    std::atomic<unsigned> answerCounter{0};
};

} // namespace snapvane::devservice
