#pragma once

#include "app/upload/photo_uploader.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace snapvane::testing {

// An uploader that answers each request from a script, one entry per request, a moment later as
// the service would: accepted, refused, a connection that could not be opened, one lost after the
// request went out (before or after the service stored the photo), or an answer that cannot be
// read. Requests past the script are accepted. It keeps the event's count of stored photos as the
// service would, and answers count requests from a script of its own.
class ScriptedUploader : public upload::PhotoUploader {
  public:
    enum class Answer { accept, refuse, neverLeft, mayHaveLeft, lostAfterStoring, unreadable };
    // How a count request ends: answered with the count, connection not opened, answer unusable.
    enum class Count { read, neverLeft, unreadable };

    void script(std::deque<Answer> answers) { script_ = std::move(answers); }
    // Called as each request arrives, before it is answered; `index` counts from 0.
    void onRequest(std::function<void(int index, const QString& fileName)> hook) {
        hook_ = std::move(hook);
    }

    // The "DosyaAdi" of every request that arrived, repeats included.
    const QStringList& requests() const { return requests_; }

    void scriptCounts(std::deque<Count> counts) { counts_ = std::move(counts); }
    // Photos stored for the event so far, by this uploader or by others.
    std::int64_t stored() const { return stored_; }
    // Another uploader stores photos in the same event.
    void storeElsewhere(int photos) { stored_ += photos; }
    int countRequests() const { return countRequests_; }
    int connectionsDropped() const { return dropped_; }

    QCoro::Task<service::PhotoUploadResponse> upload(QByteArray body, BodyProgress onSent) override;
    QCoro::Task<std::int64_t> storedPhotos(std::int64_t eventId) override;
    void dropConnections() override { ++dropped_; }

  private:
    std::deque<Answer> script_;
    std::function<void(int, const QString&)> hook_;
    QStringList requests_;
    std::int64_t nextRecord_ = 1000;
    std::deque<Count> counts_;
    std::int64_t stored_ = 0;
    int countRequests_ = 0;
    int dropped_ = 0;
};

} // namespace snapvane::testing
