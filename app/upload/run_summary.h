#pragma once

#include "app/imaging/photo_skip.h"

#include <QString>

#include <vector>

namespace snapvane::upload {

// What stopped a run: the step that failed, the file it concerned and the system's or the
// service's own reason.
struct RunFailure {
    enum class Step { listing, preparing, reading, writing, measuring, sending, answer, removing };
    Step step = Step::preparing;
    QString path;
    QString reason;
    // The request may have reached the service (the connection ended after it started going out):
    // it must not be sent again on the app's own initiative.
    bool mayHaveArrived = false;
};

// What one upload run did, as the end report and the command line tell it.
struct RunSummary {
    enum class End { finished, cancelled, stopped };
    struct Skipped {
        QString name;
        imaging::PhotoSkip skip;
    };
    struct Refused {
        QString name;
        QString message;
    };
    // A photo whose connection was lost after its request went out, and whose arrival the
    // service's count of the event's photos could not settle. It is sent again only when the
    // person asks.
    struct InDoubt {
        enum class Why {
            countMoved,      // the count grew by other than this photo: someone else uploads
            countUnreadable, // the event list could not be read, or there was no count to compare
            notAsked,        // the run was cancelled before the service could be asked
            earlierRun,      // a run before this one left it in doubt
        };
        QString name;
        Why why = Why::countMoved;
    };
    // Passed over: its bytes were accepted before under another name.
    struct Duplicate {
        QString name;
        QString uploadedAs;
    };

    int total = 0; // photos in the run's list
    int accepted = 0;
    std::vector<Refused> refused;
    std::vector<Skipped> skipped;
    int passedOver = 0;      // declined by the owner's send decision
    int alreadyUploaded = 0; // passed over: the journal holds their bytes as accepted
    std::vector<InDoubt> inDoubt;
    // Accepted without an answer: lost on their way, then found in the service's count.
    std::vector<QString> settledByCount;
    std::vector<Duplicate> duplicates;
    End end = End::finished;
    QString stoppedAt; // the photo a failure stopped the run at
    RunFailure failure;
};

} // namespace snapvane::upload
