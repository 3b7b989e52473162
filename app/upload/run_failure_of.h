#pragma once

#include "app/upload/run_summary.h"

#include <QString>

#include <exception>

namespace snapvane::upload {

// The run's failure at `step` from the exception that ended it: the file's path where the error
// names one, the reason in the user's terms, and whether the request may have reached the
// service.
RunFailure failureOf(RunFailure::Step step, const QString& path, std::exception_ptr error);

// The exception's own text, for the diagnostic line.
QString whatOf(std::exception_ptr error);

} // namespace snapvane::upload
