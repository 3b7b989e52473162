#pragma once

#include "app/service/photo_upload_response.h"

#include <QByteArray>
#include <QCoroTask>

#include <cstdint>
#include <functional>

namespace snapvane::upload {

// Where a run sends its photos' requests. The run knows nothing of the service beyond this, so
// it can be driven by a scripted uploader in tests.
class PhotoUploader {
  public:
    using BodyProgress = std::function<void(qint64 sent, qint64 total)>;

    virtual ~PhotoUploader() = default;

    // Sends one photo's request body and returns the service's answer. Throws
    // service::RequestError when the request failed (its neverLeft() tells whether anything of it
    // can have reached the service), or another exception for an answer that cannot be read.
    virtual QCoro::Task<service::PhotoUploadResponse> upload(QByteArray body,
                                                             BodyProgress onSent) = 0;
    // How many photos the service holds for the event: its "YuklenenResimSayisi" in the event
    // list. Throws service::RequestError as upload() does; another exception when the list
    // cannot be read or does not hold the event.
    virtual QCoro::Task<std::int64_t> storedPhotos(std::int64_t eventId) = 0;
    // Ends every connection kept open, so that nothing more of a request lost on its way can
    // still reach the service through it.
    virtual void dropConnections() {}
};

} // namespace snapvane::upload
