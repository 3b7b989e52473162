#pragma once

// The file system work of watching a folder, on Qt's thread pool: a network folder that answers
// slowly, or a large photo under the decode check, never holds the window.

#include "app/upload/worker_steps.h"
#include "app/watch/arrival_rules.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace snapvane::watch {

// scanArrivalCandidates of the folder; its errors arrive through take().
upload::WorkerJob<std::vector<FolderEntry>> scanFolderOnWorker(const std::filesystem::path& folder);

// The signatures of the given files, nothing for those that are gone.
upload::WorkerJob<std::vector<std::optional<FileSignature>>>
readSignaturesOnWorker(const std::vector<std::filesystem::path>& files);

// The decode check of a settled file, and its signature read again afterwards, so that a file
// that changed while it was decoded is not taken for the decoded one.
struct ArrivalCheck {
    bool decodes = false;
    std::optional<FileSignature> signatureAfter; // none: the file is gone
};
upload::WorkerJob<ArrivalCheck> checkArrivalOnWorker(const std::filesystem::path& file);

} // namespace snapvane::watch
