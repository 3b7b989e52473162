#pragma once

#include "app/watch/arrival_tracker.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <filesystem>

namespace snapvane::watch {

// Follows one folder and reports each new photo once it has arrived: a photo name that is no
// temporary name, unchanged for the settle time, and decoding to its end. The platform's change
// notification starts a look at once; a periodic look catches what it misses (watch limits,
// network folders). Only a file still being written is looked at often. One watch per object:
// stop() ends it for good.
class FolderWatcher : public QObject {
    Q_OBJECT

  public:
    struct Timing {
        std::chrono::milliseconds settle = ArrivalTracker::defaultSettleTime;
        std::chrono::milliseconds poll{500};     // a file that is still being written
        std::chrono::milliseconds relist{10000}; // the whole folder, notified or not
        bool notifications = true;               // false: the periodic look alone
    };

    explicit FolderWatcher(QString folder, QObject* parent = nullptr);
    FolderWatcher(QString folder, Timing timing, QObject* parent = nullptr);
    ~FolderWatcher() override;

    QString folder() const { return folder_; }
    // Files already on the screen: they are not new. Before start().
    void markKnown(const QStringList& paths);

    void start();
    void stop();
    bool isRunning() const { return running_; }
    bool folderReadable() const { return readable_; }

  signals:
    void photoArrived(const QString& path);
    // A settled file with a photo's name that does not decode; reported again only after it
    // changed and settled once more.
    void notAPhoto(const QString& path);
    // The folder could not be listed (gone, unmounted, access denied) or can be again.
    void folderReadableChanged(bool readable, const QString& reason);

  private:
    void requestLook(bool wholeFolder);
    QCoro::Task<> look();
    void setReadable(bool readable, const QString& reason);

    QString folder_;
    std::filesystem::path folderPath_;
    Timing timing_;
    ArrivalTracker tracker_;
    QFileSystemWatcher notifier_;
    QTimer relistTimer_;
    QTimer pollTimer_;
    bool running_ = false;
    bool looking_ = false;
    bool wholeFolderWanted_ = false;
    bool waitingFilesWanted_ = false;
    bool readable_ = true;
};

} // namespace snapvane::watch
