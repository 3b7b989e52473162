/*
 * Prepares the session in two stages and then hands out view models and the opened page.
 * startWithFirstEvent fills event_, which makeViewModel, openUploadPage and storedPhotos use, so
 * it has to succeed first. resetForTest fills folder_, which the default picker reads.
 */
#include "upload_screen_session.h"

#include "given_folder.h"

#include "app/service/blocking_wait.h"
#include "app/service/event_service.h"

#include <QTest>

using namespace snapvane;

void UploadScreenSession::startWithFirstEvent() {
    QVERIFY2(start(), qPrintable(errorText()));
    QVERIFY(loginDemo());
    std::vector<service::EventModel> events =
        service::blockingWait(service::EventService::instance().getEvents());
    QVERIFY(!events.empty());
    // The emptiness check above must stay ahead of front(), which is undefined on an empty vector.
    event_ = std::make_unique<screens::EventItem>(
        std::make_shared<const service::EventModel>(std::move(events.front())));
}

void UploadScreenSession::resetForTest() {
    useLanguage(QStringLiteral("en"));
    QVERIFY(service().clearFaults());
    QVERIFY(service().clearRequests());
    // Replacing the old directory deletes it with its files, so paths from an earlier test go
    // stale.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
}

std::unique_ptr<screens::UploadViewModel>
UploadScreenSession::makeViewModel(std::shared_ptr<screens::FolderPicker> picker) {
    auto viewModel = std::make_unique<screens::UploadViewModel>();
    // The pointer is borrowed: event_ keeps ownership.
    viewModel->setEvent(event_.get());
    viewModel->setFolderPicker(picker ? std::move(picker)
                                      : std::make_shared<GivenFolder>(folder_->path()));
    return viewModel;
}

screens::UploadViewModel* UploadScreenSession::openUploadPage(ScreenWindow& window) {
    window.replacePage(QStringLiteral("qrc:/snapvane/Snapvane/UploadView.qml"),
                       {{QStringLiteral("event"), QVariant::fromValue<QObject*>(event_.get())}});
    QQuickItem* page = window.currentPage();
    if (!page || page->objectName() != QLatin1String("uploadView"))
        return nullptr;
    return page->findChild<screens::UploadViewModel*>(QStringLiteral("uploadViewModel"));
}

QJsonArray UploadScreenSession::storedPhotos() {
    // A missing "photos" value reads as an empty array.
    return service().eventInfo(event_->eventId()).value(QStringLiteral("photos")).toArray();
}
