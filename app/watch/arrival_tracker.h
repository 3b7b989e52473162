#pragma once

#include "app/watch/arrival_rules.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace snapvane::watch {

// Decides when a new file of a watched folder has arrived: its signature must hold still for
// the settle time, then it is handed out once for the decode check, whose verdict either makes
// it known (sent once, never handed out again while it stays) or parks it until it changes.
// Files are told apart by name: the tracker serves one folder. Pure bookkeeping, no clock and
// no file system of its own, so the caller decides when to look.
class ArrivalTracker {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultSettleTime{2000};

    explicit ArrivalTracker(std::chrono::milliseconds settleTime = defaultSettleTime)
        : settleTime_(settleTime) {}

    // A file that is not new (already listed on the screen): never handed out while it stays.
    void markKnown(const std::filesystem::path& file);

    // A complete look at the folder. Files no longer there are forgotten, known ones included,
    // so a file that comes back later is new.
    void observeFolder(const std::vector<FolderEntry>& entries, Clock::time_point now);
    // A fresh look at one file; nothing when it is gone.
    void observeFile(const std::filesystem::path& file,
                     const std::optional<FileSignature>& signature, Clock::time_point now);

    // Files whose signature held still for the settle time, each handed out once per signature.
    std::vector<FolderEntry> takeSettled(Clock::time_point now);

    // The decode check's verdicts on a handed-out file, with the signature it was handed out
    // with. accept returns false when the file changed meanwhile: it then waits to settle again.
    bool accept(const std::filesystem::path& file, const FileSignature& checked);
    void reject(const std::filesystem::path& file, const FileSignature& checked);

    // Files still waiting to settle; they deserve a closer look than the rest of the folder.
    std::vector<std::filesystem::path> waiting() const;
    bool isWaiting() const;
    bool isKnown(const std::filesystem::path& file) const;

  private:
    enum class State { known, waiting, checking, rejected };
    struct Candidate {
        std::filesystem::path path;
        State state = State::waiting;
        std::optional<FileSignature> signature; // none for a known file never observed
        Clock::time_point since{};
    };

    void see(const std::filesystem::path& file, const FileSignature& signature,
             Clock::time_point now);

    std::chrono::milliseconds settleTime_;
    std::map<std::filesystem::path, Candidate> files_; // by file name
};

} // namespace snapvane::watch
