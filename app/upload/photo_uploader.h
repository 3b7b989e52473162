#pragma once

#include "app/service/photo_upload_response.h"

#include <QByteArray>
#include <QCoroTask>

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
};

} // namespace snapvane::upload
