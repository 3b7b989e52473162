#pragma once

// The sentences an upload run is told in, on the screen and on the command line alike. The
// caller passes its text lookup, so both speak the user's language.

#include "app/imaging/photo_skip.h"
#include "app/upload/link_state.h"
#include "app/upload/run_summary.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace snapvane::upload {

using TextLookup = std::function<QString(const char* key)>;

// "not a photo", "damaged (...)", "too large (...)".
QString skipReasonText(const imaging::PhotoSkip& skip, const TextLookup& text);
// "already uploaded as NAME".
QString uploadedAsText(const QString& earlierName, const TextLookup& text);
// A sentence for the step that failed, then the path and the reason.
QString failureText(const RunFailure& failure, const TextLookup& text);
// Uploaded N of M; refused R; skipped S; then how the run ended.
QString summaryLine(const RunSummary& summary, const TextLookup& text);
// "About 12 min left"; empty when there is no estimate yet.
QString timeLeftText(std::optional<std::chrono::seconds> left, const TextLookup& text);

// The line of a wait for the service: since when it cannot be reached, the photo that waits for
// it (empty when none does) and when the next try is due; empty while the link is up.
QString linkWaitText(const LinkState& link, const QString& photo, const TextLookup& text);

} // namespace snapvane::upload
