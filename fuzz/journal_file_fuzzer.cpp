// The upload journal opened over arbitrary file content: it must keep a damaged file aside or use
// a sound one, never crash, and always end with a journal that records and answers.
#include "app/journal/upload_journal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace snapvane::journal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = [] {
        char pattern[] = "/tmp/fuzz-journal-XXXXXX";
        return fs::path(::mkdtemp(pattern));
    }();
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove(entry.path());
    const fs::path file = folder / UploadJournal::fileName;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), long(size));

    const JournalScope scope{"https://photos.example/api/", "a@b.c", 7};
    const AcceptedUpload upload{{"IMG_1.jpg", 10, 20}, "ab", 5};
    UploadJournal journal(file, [](const std::string& line) {
        if (std::getenv("JOURNAL_FUZZ_VERBOSE"))
            std::fprintf(stderr, "%s\n", line.c_str());
    });
    journal.uploaded(scope);
    const bool recorded = journal.recordAccepted(scope, upload);
    if (!journal.isOpen() || !recorded || !journal.uploaded(scope).isUploaded(upload.file, "ab"))
        std::abort();
    return 0;
}
