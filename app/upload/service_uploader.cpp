#include "app/upload/service_uploader.h"

#include "app/service/event_service.h"

namespace snapvane::upload {

QCoro::Task<service::PhotoUploadResponse> ServiceUploader::upload(QByteArray body,
                                                                  BodyProgress onSent) {
    service::EventService& events = events_ ? *events_ : service::EventService::instance();
    co_return co_await events.uploadPhotoBody(std::move(body), std::move(onSent));
}

} // namespace snapvane::upload
