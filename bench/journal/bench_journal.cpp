// bench_journal [PHOTOS] [IN_JOURNAL] [OTHER_ROWS]
// A folder of PHOTOS files (default 1,000), IN_JOURNAL of them (default 700) accepted for the
// event in the journal among OTHER_ROWS rows of other events (default 5,000). Measures, each as
// the median of repeated rounds in this process:
//   listing    listPhotos on the folder (the reference: the screen does it anyway);
//   open       opening the journal (once per process);
//   decide     reading the event's rows and matching every listed photo by name, size and time
//              (what the Listed form adds for "Upload remaining");
//   record     one accepted photo written and committed (per photo of a run).
// Prints the times and decide ÷ listing. Exit code 1 when the counts come out wrong.
#include "app/journal/content_digest.h"
#include "app/journal/upload_journal.h"
#include "app/upload/photo_listing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace snapvane::journal;
using namespace snapvane::upload;
using Clock = std::chrono::steady_clock;

namespace {

template <typename Work> double medianMs(int rounds, Work work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int photos = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int inJournal = argc > 2 ? std::atoi(argv[2]) : 700;
    const int otherRows = argc > 3 ? std::atoi(argv[3]) : 5000;

    char pattern[] = "/tmp/bench-journal-XXXXXX";
    if (!::mkdtemp(pattern))
        return 2;
    const fs::path root = pattern;
    const fs::path folder = root / "photos";
    fs::create_directories(folder);
    // Small files: deciding reads metadata only, so their content size does not matter.
    for (int i = 0; i < photos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        std::ofstream(folder / name, std::ios::binary) << "\xff\xd8\xff photo " << i;
    }

    const JournalScope scope{"https://photos.example/api/", "organiser@example.com", 381};
    const fs::path journalFile = root / "data" / UploadJournal::fileName;
    {
        UploadJournal journal(journalFile);
        const std::vector<fs::path> listed = listPhotos(folder);
        for (int i = 0; i < inJournal && i < int(listed.size()); ++i)
            journal.recordAccepted(scope, {PhotoFingerprint::of(listed[std::size_t(i)]),
                                           ContentDigest::ofFile(listed[std::size_t(i)]), i + 1});
        for (int i = 0; i < otherRows; ++i)
            journal.recordAccepted(
                JournalScope{scope.service, scope.account, 1000 + i % 7},
                {PhotoFingerprint{"OTHER_" + std::to_string(i) + ".JPG", 4096, i}, "00", i});
    }

    const int rounds = 21;
    std::size_t listedCount = 0;
    const double listing = medianMs(rounds, [&] { listedCount = listPhotos(folder).size(); });
    const double opening = medianMs(rounds, [&] { UploadJournal journal(journalFile); });
    // The process keeps its journal open; a listing asks it once and matches in memory.
    UploadJournal journal(journalFile);
    std::size_t matched = 0;
    const std::vector<fs::path> listed = listPhotos(folder);
    const double decide = medianMs(rounds, [&] {
        const UploadedPhotos uploaded = journal.uploaded(scope);
        matched = std::size_t(std::count_if(listed.begin(), listed.end(), [&](const fs::path& p) {
            return uploaded.looksUploaded(p);
        }));
    });
    int serial = 0;
    const double record = medianMs(rounds, [&] {
        ++serial;
        journal.recordAccepted(
            scope,
            {PhotoFingerprint{"NEW_" + std::to_string(serial) + ".JPG", 1, serial}, "00", serial});
    });

    std::printf("folder: %zu photos listed, %d in the journal for the event, %d rows of other "
                "events\n",
                listedCount, inJournal, otherRows);
    std::printf("listing (reference): %.2f ms\n", listing);
    std::printf("open the journal (once per process, with its integrity check): %.2f ms\n",
                opening);
    std::printf("decide (read the event's rows, match %zu photos by name, size, time): %.2f ms, "
                "%zu already uploaded, %zu remaining\n",
                listed.size(), decide, matched, listed.size() - matched);
    std::printf("decide / listing: %.2f\n", listing > 0 ? decide / listing : 0.0);
    std::printf("record one accepted photo (committed, synchronous=FULL): %.2f ms\n", record);

    fs::remove_all(root);
    const bool right =
        listedCount == std::size_t(photos) && matched == std::size_t(std::min(inJournal, photos));
    if (!right)
        std::fprintf(stderr, "wrong counts\n");
    return right ? 0 : 1;
}
