/*
 * Forwards a run's requests to the event service and closes connections through the network
 * manager.
 */
#include "app/upload/service_uploader.h"

#include "app/service/event_service.h"
#include "app/service/network_manager.h"

#include <stdexcept>

namespace snapvane::upload {

QCoro::Task<service::PhotoUploadResponse> ServiceUploader::upload(QByteArray body,
                                                                  BodyProgress onSent) {
    // The shared instance is looked up per call; a service passed to the constructor is not owned
    // and must outlive the request.
    service::EventService& events = events_ ? *events_ : service::EventService::instance();
    co_return co_await events.uploadPhotoBody(std::move(body), std::move(onSent));
}

QCoro::Task<std::int64_t> ServiceUploader::storedPhotos(std::int64_t eventId) {
    service::EventService& events = events_ ? *events_ : service::EventService::instance();
    const std::vector<service::EventModel> list = co_await events.getEvents();
    for (const service::EventModel& event : list)
        if (event.EtkinlikId == eventId)
            co_return event.YuklenenResimSayisi;
    // A missing event is an error, not a count of zero, which would be compared as a real one.
    throw std::runtime_error("the event is no longer in the account's event list");
}

void ServiceUploader::dropConnections() {
    // Acts on the process-wide manager, even with an EventService of its own.
    service::NetworkManager::instance().closeIdleConnections();
}

} // namespace snapvane::upload
