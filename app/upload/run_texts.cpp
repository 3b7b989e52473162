/*
 * Puts the results and states of a run into sentences through the caller's text lookup.
 * failureText() serves on its own and inside summaryLine(), so a stop is worded alike in both. The
 * functions keep no state, and the number and order of the arguments they fill in must match the
 * placeholders of the looked-up texts.
 */
#include "app/upload/run_texts.h"

namespace snapvane::upload {

QString skipReasonText(const imaging::PhotoSkip& skip, const TextLookup& text) {
    switch (skip.reason) {
    case imaging::PhotoSkip::Reason::notAPhoto:
        return text("uploadView.skipNotAPhoto");
    case imaging::PhotoSkip::Reason::damaged:
        return text("uploadView.skipDamaged");
    case imaging::PhotoSkip::Reason::tooLarge:
        // Sizes are shown in whole megapixels: 12000 by 9000 gives 108. The product is formed in
        // double, which avoids integer overflow.
        return text("uploadView.skipTooLarge")
            .arg(skip.width)
            .arg(skip.height)
            .arg(double(skip.width) * double(skip.height) / 1e6, 0, 'f', 0)
            .arg(double(skip.pixelLimit) / 1e6, 0, 'f', 0);
    }
    return {};
}

QString uploadedAsText(const QString& earlierName, const TextLookup& text) {
    return text("uploadView.uploadedAs").arg(earlierName);
}

QString failureText(const RunFailure& failure, const TextLookup& text) {
    // Stands for a step value outside the enumerators too.
    const char* key = "uploadView.failedPreparing";
    switch (failure.step) {
    case RunFailure::Step::listing:
        key = "uploadView.failedListing";
        break;
    case RunFailure::Step::preparing:
        key = "uploadView.failedPreparing";
        break;
    case RunFailure::Step::reading:
        key = "uploadView.failedReading";
        break;
    case RunFailure::Step::writing:
        key = "uploadView.failedWriting";
        break;
    case RunFailure::Step::measuring:
        key = "uploadView.failedMeasuring";
        break;
    case RunFailure::Step::sending:
        key = "uploadView.failedSending";
        break;
    case RunFailure::Step::answer:
        key = "uploadView.failedAnswer";
        break;
    case RunFailure::Step::removing:
        key = "uploadView.failedRemoving";
        break;
    }
    QString sentence = text(key);
    // Path and reason are each optional: both give "sentence: path (reason)", one alone follows
    // the colon, and none leaves the bare sentence.
    if (!failure.path.isEmpty()) {
        sentence += QStringLiteral(": ") + failure.path;
        if (!failure.reason.isEmpty())
            sentence += QStringLiteral(" (") + failure.reason + QLatin1Char(')');
    } else if (!failure.reason.isEmpty()) {
        sentence += QStringLiteral(": ") + failure.reason;
    }
    return sentence;
}

QString summaryLine(const RunSummary& summary, const TextLookup& text) {
    // The placeholders are filled in the order accepted, total, refused, skipped. Chaining arg()
    // works here because numbers cannot bring in new placeholders.
    QString counts = text("uploadView.summaryCounts")
                         .arg(summary.accepted)
                         .arg(summary.total)
                         .arg(summary.refused.size())
                         .arg(summary.skipped.size());
    // The rarer counts are added only when they are not zero, which keeps the line of an ordinary
    // run short.
    if (summary.alreadyUploaded > 0)
        counts += QLatin1Char(' ') +
                  text("uploadView.summaryAlreadyUploaded").arg(summary.alreadyUploaded);
    if (!summary.inDoubt.empty())
        counts += QLatin1Char(' ') + text("uploadView.summaryInDoubt").arg(summary.inDoubt.size());
    if (!summary.duplicates.empty())
        counts +=
            QLatin1Char(' ') + text("uploadView.summaryDuplicates").arg(summary.duplicates.size());
    switch (summary.end) {
    case RunSummary::End::finished:
        return counts + QLatin1Char(' ') + text("uploadView.summaryFinished");
    case RunSummary::End::cancelled:
        return counts + QLatin1Char(' ') + text("uploadView.summaryCancelled");
    case RunSummary::End::stopped:
        // A run that could not list its folder stopped before any photo.
        if (summary.stoppedAt.isEmpty())
            return counts + QLatin1Char(' ') + failureText(summary.failure, text);
        // Name and failure go into one arg() call, since either may contain a percent sign and a
        // digit.
        return counts + QLatin1Char(' ') +
               text("uploadView.summaryStopped")
                   .arg(summary.stoppedAt, failureText(summary.failure, text));
    }
    return counts;
}

QString timeLeftText(std::optional<std::chrono::seconds> left, const TextLookup& text) {
    // No estimate is not the same as zero seconds, which reads as under a minute.
    if (!left)
        return {};
    if (left->count() < 60)
        return text("uploadView.timeLeftUnderMinute");
    // Rounded to the nearest minute: 89 s gives 1, 90 s gives 2.
    const qint64 minutes = (left->count() + 30) / 60;
    if (minutes < 60)
        return text("uploadView.timeLeftMinutes").arg(minutes);
    // The hour test uses the rounded minutes, so 3570 s reads as 1 h 0 min, not 60 min. 7290 s
    // gives 122 minutes, thus 2 h 2 min.
    return text("uploadView.timeLeftHours").arg(minutes / 60).arg(minutes % 60);
}

QString linkWaitText(const LinkState& link, const QString& photo, const TextLookup& text) {
    if (!link.down())
        return {};
    const auto time = [](const QDateTime& at) {
        return at.time().toString(QStringLiteral("HH:mm:ss"));
    };
    // An invalid time means that no next try is scheduled, and the text says that it is being
    // retried now.
    const QString next =
        link.nextTry().isValid() ? time(link.nextTry()) : text("uploadView.retryingNow");
    if (photo.isEmpty())
        return text("uploadView.serviceUnreachable").arg(time(link.since()), next);
    // The photo's name is filled in together with the times, so its own percent signs stay as they
    // are.
    return text("uploadView.waitingForLink").arg(time(link.since()), photo, next);
}

} // namespace snapvane::upload
