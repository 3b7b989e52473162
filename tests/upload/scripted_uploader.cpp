/*
 * Plays the service's side of an upload: upload() and storedPhotos() each take the next entry of
 * their own script, pause briefly on a timer, then return or throw as the entry says. They share
 * stored_, which uploads raise and count requests report.
 */
#include "scripted_uploader.h"

#include "app/service/format_error.h"
#include "app/service/request_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <QCoroTimer>

namespace snapvane::testing {

QCoro::Task<service::PhotoUploadResponse> ScriptedUploader::upload(QByteArray body,
                                                                   BodyProgress onSent) {
    const QString fileName =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("DosyaAdi")).toString();
    // The entry is taken and the request recorded before the first co_await, so overlapping
    // uploads get their answers in order of arrival.
    const Answer answer = script_.empty() ? Answer::accept : script_.front();
    if (!script_.empty())
        script_.pop_front();
    const int index = int(requests_.size());
    requests_ << fileName;
    if (hook_)
        hook_(index, fileName);

    // Makes the answer come from the event loop, not from inside the call.
    QTimer later;
    later.setSingleShot(true);
    later.start(2);
    co_await later;
    switch (answer) {
    case Answer::neverLeft:
        throw service::RequestError(QNetworkReply::ConnectionRefusedError,
                                    QStringLiteral("Connection refused"),
                                    service::RequestError::Delivery::neverLeft);
    // Throws the same error as mayHaveLeft after half the body, so the caller can tell the two
    // apart only by the stored count.
    case Answer::lostAfterStoring:
        ++stored_;
        [[fallthrough]];
    case Answer::mayHaveLeft:
        if (onSent)
            onSent(body.size() / 2, body.size());
        throw service::RequestError(QNetworkReply::RemoteHostClosedError,
                                    QStringLiteral("Connection closed"),
                                    service::RequestError::Delivery::mayHaveLeft);
    case Answer::unreadable:
        if (onSent)
            onSent(body.size(), body.size());
        throw service::FormatError("the answer is not JSON");
    case Answer::refuse:
        if (onSent)
            onSent(body.size(), body.size());
        // A refusal is a normal response, not an exception, and leaves stored_ alone.
        co_return service::PhotoUploadResponse{false, "Bu fotoğraf kabul edilmedi", 0};
    case Answer::accept:
        break;
    }
    if (onSent)
        onSent(body.size(), body.size());
    ++stored_;
    co_return service::PhotoUploadResponse{true, "ok", nextRecord_++};
}

QCoro::Task<std::int64_t> ScriptedUploader::storedPhotos(std::int64_t) {
    const Count count = counts_.empty() ? Count::read : counts_.front();
    if (!counts_.empty())
        counts_.pop_front();
    ++countRequests_;
    QTimer later;
    later.setSingleShot(true);
    later.start(2);
    co_await later;
    switch (count) {
    case Count::neverLeft:
        throw service::RequestError(QNetworkReply::ConnectionRefusedError,
                                    QStringLiteral("Connection refused"),
                                    service::RequestError::Delivery::neverLeft);
    case Count::unreadable:
        throw service::FormatError("the event list is not JSON");
    case Count::read:
        break;
    }
    // Read after the pause, so photos stored meanwhile are included.
    co_return stored_;
}

} // namespace snapvane::testing
