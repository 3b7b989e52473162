#pragma once

#include "app/upload/photo_uploader.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace snapvane::testing {

// An uploader that answers each request from a script, one entry per request, a moment later as
// the service would: accepted, refused, a connection that could not be opened, one lost after the
// request went out, or an answer that cannot be read. Requests past the script are accepted.
class ScriptedUploader : public upload::PhotoUploader {
  public:
    enum class Answer { accept, refuse, neverLeft, mayHaveLeft, unreadable };

    void script(std::deque<Answer> answers) { script_ = std::move(answers); }
    // Called as each request arrives, before it is answered; `index` counts from 0.
    void onRequest(std::function<void(int index, const QString& fileName)> hook) {
        hook_ = std::move(hook);
    }

    // The "DosyaAdi" of every request that arrived, repeats included.
    const QStringList& requests() const { return requests_; }

    QCoro::Task<service::PhotoUploadResponse> upload(QByteArray body, BodyProgress onSent) override;

  private:
    std::deque<Answer> script_;
    std::function<void(int, const QString&)> hook_;
    QStringList requests_;
    std::int64_t nextRecord_ = 1000;
};

} // namespace snapvane::testing
