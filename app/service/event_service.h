#pragma once

#include "app/service/event_model.h"
#include "app/service/photo_upload_request.h"
#include "app/service/photo_upload_response.h"

#include <QByteArray>
#include <QCoroTask>

#include <cstdio>
#include <functional>
#include <vector>

namespace snapvane::service {

class NetworkManager;

// The account's events and the upload of one photo to an event.
class EventService {
  public:
    static constexpr const char* path = "etkinlik";
    static constexpr const char* eventListQuery = "?EtkinlikDurumId=4";
    static constexpr const char* uploadPath = "etkinlikresim/etkinlikresimuncompress";

    // The process-wide instance over NetworkManager::instance().
    static EventService& instance();

    // `diagnostics` receives the raw answer of every upload (standard output by default).
    explicit EventService(NetworkManager& network, std::FILE* diagnostics = stdout);

    // The events of the answer's "Veri" in the service's order; one bad event fails the call.
    QCoro::Task<std::vector<EventModel>> getEvents();
    // Writes the answer body and a line break to the diagnostics stream before decoding it.
    QCoro::Task<PhotoUploadResponse> uploadPhoto(PhotoUploadRequest request);
    // uploadPhoto with the body already made by PhotoUploadRequest::toJsonText: a body is several
    // megabytes, so an upload run makes it on a worker rather than on the UI thread.
    // `onBodyProgress` gets the bytes of the body sent so far and its size.
    QCoro::Task<PhotoUploadResponse>
    uploadPhotoBody(QByteArray jsonBody, std::function<void(qint64, qint64)> onBodyProgress = {});

  private:
    NetworkManager& network_;
    std::FILE* diagnostics_;
};

} // namespace snapvane::service
