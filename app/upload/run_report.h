#pragma once

#include "app/upload/run_summary.h"
#include "app/upload/run_texts.h"

#include <QString>

#include <vector>

namespace snapvane::upload {

// What the screen's end report and the command line's last lines say about a run or a watch:
// the summary line, why a run stopped, the photos the service refused with its message and the
// files skipped with their reason. Built once, in the shown language, for both.
struct RunReport {
    struct Row {
        QString name;
        QString detail; // the service's message, or why the file was skipped

        bool operator==(const Row&) const = default;
    };

    QString summary;
    QString error; // set when a run stopped at a photo
    std::vector<Row> refused;
    std::vector<Row> skipped;
    // Lost on their way and not settled by the event's count, with why; sent again on request.
    std::vector<Row> inDoubt;
    // Lost on their way and found stored by the event's count.
    std::vector<Row> settled;

    // Photos passed over as copies of one accepted under another name; the detail names it.
    std::vector<Row> duplicates;

    bool isEmpty() const {
        return summary.isEmpty() && error.isEmpty() && refused.empty() && skipped.empty() &&
               inDoubt.empty() && settled.empty() && duplicates.empty();
    }
    void clear() { *this = {}; }
    // A file listed as skipped that turned out to be a photo after all (it was still being
    // written when it was judged). True when a row went.
    bool removeSkipped(const QString& name);

    // The summary line of a run that ended, and its stop, if it stopped, at `stoppedAt` (or the
    // folder when the listing failed).
    void end(const RunSummary& summary, const QString& folder, const TextLookup& text);
    // "Upload failed at NAME: reason", as a stopped run or a watch's failed photo reports it.
    static QString doubtText(RunSummary::InDoubt::Why why, const TextLookup& text);
    static QString failureLine(const QString& where, const RunFailure& failure,
                               const TextLookup& text);
};

} // namespace snapvane::upload
