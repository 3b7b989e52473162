/*
 * Fetches the event list and uploads photos through one NetworkManager. uploadPhoto() turns its
 * request into JSON text and hands it to uploadPhotoBody(), which also takes a ready body, posts
 * it, logs the answer and decodes it. Failures of the network or of decoding reach the awaiting
 * caller as exceptions.
 */
#include "app/service/event_service.h"

#include "app/service/event_list_response.h"
#include "app/service/network_manager.h"
#include "app/service/response_body.h"

namespace snapvane::service {

EventService& EventService::instance() {
    static EventService service(NetworkManager::instance());
    return service;
}

EventService::EventService(NetworkManager& network, std::FILE* diagnostics)
    : network_(network), diagnostics_(diagnostics) {}

QCoro::Task<std::vector<EventModel>> EventService::getEvents() {
    const HttpResponse response =
        co_await network_.get(QString::fromLatin1(path) + QLatin1String(eventListQuery));
    co_return EventListResponse::fromJson(decodeJsonBody(response.body)).Veri;
}

QCoro::Task<PhotoUploadResponse> EventService::uploadPhoto(PhotoUploadRequest request) {
    QByteArray body = QByteArray::fromStdString(request.toJsonText());
    request = {}; // the photo is held twice in Base64; keep only the body while waiting
    co_return co_await uploadPhotoBody(std::move(body));
}

QCoro::Task<PhotoUploadResponse>
EventService::uploadPhotoBody(QByteArray jsonBody,
                              std::function<void(qint64, qint64)> onBodyProgress) {
    const HttpResponse response = co_await network_.post(
        QString::fromLatin1(uploadPath), std::move(jsonBody), std::move(onBodyProgress));
    // A text answer is logged as it is, any other as compact JSON. Invalid UTF-8 is replaced,
    // because dump() would otherwise throw and the answer would be lost.
    const std::string text =
        response.body.is_string()
            ? response.body.get<std::string>()
            : response.body.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Written and flushed before decoding, so an answer that fails to decode is still in the log.
    std::fwrite(text.data(), 1, text.size(), diagnostics_);
    std::fputc('\n', diagnostics_);
    std::fflush(diagnostics_);
    co_return PhotoUploadResponse::fromJson(decodeJsonBody(response.body));
}

} // namespace snapvane::service
