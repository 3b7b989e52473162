/*
 * Wraps the blocking file work of a look in jobs for a worker thread. Each job copies its path or
 * list, so its input stays valid whatever the caller does meanwhile.
 */
#include "app/watch/watch_steps.h"

#include <system_error>

namespace snapvane::watch {

upload::WorkerJob<std::vector<FolderEntry>>
scanFolderOnWorker(const std::filesystem::path& folder) {
    return upload::startOnWorker([folder]() { return scanArrivalCandidates(folder); });
}

upload::WorkerJob<std::vector<std::optional<FileSignature>>>
readSignaturesOnWorker(const std::vector<std::filesystem::path>& files) {
    return upload::startOnWorker([files]() {
        std::vector<std::optional<FileSignature>> signatures;
        signatures.reserve(files.size());
        // One entry is pushed per file, in order, so callers can match results to files by index.
        for (const std::filesystem::path& file : files)
            signatures.push_back(readSignature(file));
        return signatures;
    });
}

upload::WorkerJob<ArrivalCheck> checkArrivalOnWorker(const std::filesystem::path& file) {
    return upload::startOnWorker([file]() {
        ArrivalCheck check;
        try {
            // A system_error leaves decodes at false, and the job still goes on to read the
            // signature.
            check.decodes = decodesCompletely(file);
        } catch (const std::system_error&) {
            // Gone or unreadable: the signature read below tells which.
        }
        check.signatureAfter = readSignature(file);
        return check;
    });
}

} // namespace snapvane::watch
