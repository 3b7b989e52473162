#pragma once

#include "cli_support.h"

#include "app/service/event_model.h"

#include <optional>
#include <vector>

namespace snapvane::cli {

// Points the service layer at the chosen service (or the compiled-in one). Returns exitOk, or
// the exit code to leave with after printing why.
int connectService(const ServiceOptions& options);

// The account's events, or nothing after printing why (with a hint when no token is stored).
std::optional<std::vector<service::EventModel>> fetchEventsOrReport();

} // namespace snapvane::cli
