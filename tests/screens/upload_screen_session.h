#pragma once

#include "screen_session.h"
#include "screen_window.h"

#include "app/screens/event_item.h"
#include "app/screens/folder_picker.h"
#include "app/screens/upload_view_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// What the upload screen's tests share on top of a screen session: the demo account logged in
// through the app, its first event, a fresh folder for each test and view models on that event.
// The steps check as they go and fail the calling test function.
class UploadScreenSession : public ScreenSession {
  public:
    // The endpoint that takes the photos, below /api/.
    static QString uploadPath() { return QStringLiteral("etkinlikresim/etkinlikresimuncompress"); }
    // A fault rule for the upload endpoint.
    static QJsonObject uploadRule(const QJsonObject& extra) {
        return rule(QStringLiteral("POST"), uploadPath(), extra);
    }

    // For initTestCase: starts the session and logs the demo user in through the app's own login,
    // so that the account is stored beside the token, and takes the account's first event.
    void startWithFirstEvent();
    // For init: English, no faults, an empty request log and a fresh, empty folder.
    void resetForTest();

    snapvane::screens::EventItem& event() { return *event_; }
    QTemporaryDir& folder() { return *folder_; }

    // A view model on the event whose folder picker is `picker`, or one that gives the test's
    // folder.
    std::unique_ptr<snapvane::screens::UploadViewModel>
    makeViewModel(std::shared_ptr<snapvane::screens::FolderPicker> picker = {});

    // Opens the upload page for the event in `window`; its view model, or null when it did not
    // open.
    snapvane::screens::UploadViewModel* openUploadPage(ScreenWindow& window);

    int uploadRequests() { return requestsTo(uploadPath()); }
    // The photos the service holds for the event.
    QJsonArray storedPhotos();

  private:
    std::unique_ptr<snapvane::screens::EventItem> event_;
    std::unique_ptr<QTemporaryDir> folder_;
};
