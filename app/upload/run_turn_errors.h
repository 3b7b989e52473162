#pragma once

// How a photo's turn is left early; shared by the files of UploadRun.

#include "app/upload/run_summary.h"

#include <QString>

#include <exception>

namespace snapvane::upload {

// The run was destroyed while one of its steps was awaited: its turn unwinds without touching it.
struct RunGone {};

// A step of a photo's turn failed; the turn reports it as the run's stop.
struct StepFailed {
    RunFailure::Step step;
    QString path;
    std::exception_ptr error;
};

} // namespace snapvane::upload
