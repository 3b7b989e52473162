/*
 * Runs the folder scan, the signature reads and the arrival check on worker threads; take() on the
 * returned job gives the result or rethrows. Paths are copied into the closures, since the
 * caller's references may end before the worker runs.
 */
#include "watch_steps.h"

#include <system_error>

namespace snapvane::upload {

WorkerJob<std::vector<FolderEntry>> scanFolderOnWorker(const std::filesystem::path& folder) {
    return startOnWorker([folder]() { return scanArrivalCandidates(folder); });
}

WorkerJob<std::vector<std::optional<FileSignature>>>
readSignaturesOnWorker(const std::vector<std::filesystem::path>& files) {
    // One slot per input file in the same order, nullopt included, so results pair with files by
    // index.
    return startOnWorker([files]() {
        std::vector<std::optional<FileSignature>> signatures;
        signatures.reserve(files.size());
        for (const std::filesystem::path& file : files)
            signatures.push_back(readSignature(file));
        return signatures;
    });
}

WorkerJob<ArrivalCheck> checkArrivalOnWorker(const std::filesystem::path& file) {
    return startOnWorker([file]() {
        ArrivalCheck check;
        try {
            check.decodes = decodesCompletely(file);
        } catch (const std::system_error&) {
            // Gone or unreadable: the signature read below tells which.
        }
        // Read after the decode, so that a write during the decode shows up as a changed
        // signature.
        check.signatureAfter = readSignature(file);
        return check;
    });
}

} // namespace snapvane::upload
