/*
 * Keeps one state per file name. A new file is waiting, takeSettled moves it to checking, and
 * accept or reject ends the check as known or rejected; a changed signature sends any state but
 * known back to waiting. The caller feeds in looks with their time, checks the files handed out,
 * and reports each verdict with the signature that came with the file.
 */
#include "app/watch/arrival_tracker.h"

#include <set>

namespace snapvane::watch {

void ArrivalTracker::markKnown(const std::filesystem::path& file) {
    // Creates the entry if there is none. A file being checked turns known too, and the verdict
    // still to come then has no effect.
    Candidate& candidate = files_[file.filename()];
    candidate.path = file;
    candidate.state = State::known;
}

void ArrivalTracker::see(const std::filesystem::path& file, const FileSignature& signature,
                         Clock::time_point now) {
    // An existing candidate is left untouched by try_emplace, so its state and start time survive.
    const auto [at, inserted] = files_.try_emplace(file.filename());
    Candidate& candidate = at->second;
    candidate.path = file;
    if (inserted) {
        candidate.state = State::waiting;
        candidate.signature = signature;
        candidate.since = now;
        return;
    }
    // A known file only gets its signature refreshed: editing it does not make it new.
    if (candidate.state == State::known) {
        candidate.signature = signature;
        return;
    }
    // The start time stays, so quiet time adds up. With 2000 ms to settle, equal looks at 0, 1000
    // and 2000 ms settle the file at 2000; a change seen at 1000 moves that to 3000.
    if (candidate.signature == signature)
        return;
    // Still being written (or rewritten after a failed check): the wait starts again.
    candidate.state = State::waiting;
    candidate.signature = signature;
    candidate.since = now;
}

void ArrivalTracker::observeFolder(const std::vector<FolderEntry>& entries, Clock::time_point now) {
    std::set<std::filesystem::path> present;
    for (const FolderEntry& entry : entries) {
        present.insert(entry.path.filename());
        see(entry.path, entry.signature, now);
    }
    // An empty list forgets every file, so a failed scan must not be passed on as an empty one.
    std::erase_if(files_, [&](const auto& item) { return !present.contains(item.first); });
}

void ArrivalTracker::observeFile(const std::filesystem::path& file,
                                 const std::optional<FileSignature>& signature,
                                 Clock::time_point now) {
    if (signature)
        see(file, *signature, now);
    else
        files_.erase(file.filename());
}

std::vector<FolderEntry> ArrivalTracker::takeSettled(Clock::time_point now) {
    std::vector<FolderEntry> settled;
    for (auto& [name, candidate] : files_) {
        if (candidate.state != State::waiting || now - candidate.since < settleTime_)
            continue;
        // Leaving the waiting state here is what keeps the next call from handing the file out
        // again.
        candidate.state = State::checking;
        // The signature can be dereferenced because see() stores one whenever it sets a file
        // waiting.
        settled.push_back({candidate.path, *candidate.signature});
    }
    return settled;
}

bool ArrivalTracker::accept(const std::filesystem::path& file, const FileSignature& checked) {
    const auto at = files_.find(file.filename());
    // A file that changed during the check is waiting again or carries another signature, so a
    // verdict on the old content cannot mark the new one as known.
    if (at == files_.end() || at->second.state != State::checking ||
        at->second.signature != checked)
        return false;
    at->second.state = State::known;
    return true;
}

void ArrivalTracker::reject(const std::filesystem::path& file, const FileSignature& checked) {
    const auto at = files_.find(file.filename());
    // The same test as in accept, but an outdated verdict is dropped silently. A rejected file
    // keeps its entry, so an unchanged one is not checked again.
    if (at != files_.end() && at->second.state == State::checking &&
        at->second.signature == checked)
        at->second.state = State::rejected;
}

std::vector<std::filesystem::path> ArrivalTracker::waiting() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, candidate] : files_)
        if (candidate.state == State::waiting)
            paths.push_back(candidate.path);
    return paths;
}

bool ArrivalTracker::isWaiting() const {
    for (const auto& [name, candidate] : files_)
        if (candidate.state == State::waiting)
            return true;
    return false;
}

bool ArrivalTracker::isKnown(const std::filesystem::path& file) const {
    const auto at = files_.find(file.filename());
    return at != files_.end() && at->second.state == State::known;
}

} // namespace snapvane::watch
