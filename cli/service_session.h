#pragma once

#include "cli_support.h"

#include "app/service/event_model.h"

#include <optional>
#include <vector>

namespace snapvane::cli {

// Points the service layer at the chosen service (or the compiled-in one). Returns exitOk, or
// the exit code to leave with after printing why.
int connectService(const ServiceOptions& options);

// Why a call to the service failed, naming the service's address: whether it could not be
// reached or answered with something else than the call expects.
QString describeServiceFailure(const std::exception& failure);

// Why a failure outside the service happened, with what to do for an unusable keyring.
QString describeFailure(const std::exception& failure);

// The account's events, or nothing after printing why (with a hint when no token is stored).
// With `waitForLink`, a service that cannot be reached at all (nothing of the request left this
// machine) is tried again after the upload run's growing pauses, one line per wait, for as long
// as it takes: Ctrl-C ends the wait. `status` is the exit code to leave with when nothing is
// returned.
std::optional<std::vector<service::EventModel>> fetchEventsOrReport(bool waitForLink,
                                                                    int& status);

} // namespace snapvane::cli
