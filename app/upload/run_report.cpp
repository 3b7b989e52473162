#include "app/upload/run_report.h"

#include <algorithm>

namespace snapvane::upload {

bool RunReport::removeSkipped(const QString& name) {
    const auto before = skipped.size();
    std::erase_if(skipped, [&](const Row& row) { return row.name == name; });
    return skipped.size() != before;
}

QString RunReport::failureLine(const QString& where, const RunFailure& failure,
                               const TextLookup& text) {
    return QStringLiteral("%1 %2: %3")
        .arg(text("uploadView.uploadFailed"), where, failureText(failure, text));
}

void RunReport::end(const RunSummary& run, const QString& folder, const TextLookup& text) {
    if (run.end == RunSummary::End::stopped)
        error = failureLine(run.stoppedAt.isEmpty() ? folder : run.stoppedAt, run.failure, text);
    summary = summaryLine(run, text);
}

} // namespace snapvane::upload
