/*
 * Fills the report's texts when a run ends and keeps its skipped list correct. end() takes the
 * run's summary and builds the lines through the text lookup, while refused, skipped and
 * duplicates are left as they are.
 */
#include "app/upload/run_report.h"

#include <algorithm>

namespace snapvane::upload {

bool RunReport::removeSkipped(const QString& name) {
    const auto before = skipped.size();
    // Goes by name alone, so several rows of that name go together.
    std::erase_if(skipped, [&](const Row& row) { return row.name == name; });
    return skipped.size() != before;
}

QString RunReport::doubtText(RunSummary::InDoubt::Why why, const TextLookup& text) {
    switch (why) {
    case RunSummary::InDoubt::Why::countMoved:
        return text("uploadView.doubtCountMoved");
    case RunSummary::InDoubt::Why::countUnreadable:
        return text("uploadView.doubtCountUnreadable");
    case RunSummary::InDoubt::Why::notAsked:
        return text("uploadView.doubtNotAsked");
    case RunSummary::InDoubt::Why::earlierRun:
        return text("uploadView.doubtEarlierRun");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString RunReport::failureLine(const QString& where, const RunFailure& failure,
                               const TextLookup& text) {
    // The three texts are filled in by one arg() call, so a "%1" inside a file name is not taken
    // for a placeholder.
    return QStringLiteral("%1 %2: %3")
        .arg(text("uploadView.uploadFailed"), where, failureText(failure, text));
}

void RunReport::end(const RunSummary& run, const QString& folder, const TextLookup& text) {
    // A listing failure has no photo to name, so the folder stands in for it.
    if (run.end == RunSummary::End::stopped)
        error = failureLine(run.stoppedAt.isEmpty() ? folder : run.stoppedAt, run.failure, text);
    summary = summaryLine(run, text);
    // Rebuilt from the summary, so that a second call does not double the rows.
    inDoubt.clear();
    for (const RunSummary::InDoubt& doubt : run.inDoubt)
        inDoubt.push_back({doubt.name, doubtText(doubt.why, text)});
    settled.clear();
    for (const QString& name : run.settledByCount)
        settled.push_back({name, text("uploadView.settledByCount")});
}

} // namespace snapvane::upload
