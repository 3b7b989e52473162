#pragma once

#include "app/upload/photo_uploader.h"

namespace snapvane::service {
class EventService;
}

namespace snapvane::upload {

// The uploader of the app and the command line: the photo service through EventService.
class ServiceUploader : public PhotoUploader {
  public:
    // The process-wide EventService unless one is given.
    explicit ServiceUploader(service::EventService* events = nullptr) : events_(events) {}

    QCoro::Task<service::PhotoUploadResponse> upload(QByteArray body, BodyProgress onSent) override;
    QCoro::Task<std::int64_t> storedPhotos(std::int64_t eventId) override;
    void dropConnections() override;

  private:
    service::EventService* events_;
};

} // namespace snapvane::upload
