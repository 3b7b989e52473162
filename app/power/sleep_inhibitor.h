#pragma once

#include "app/power/inhibit_lock.h"

#include <QObject>
#include <QString>

namespace snapvane::power {

// Keeps the machine from sleeping or idling while held: an inhibitor lock of the login manager
// (org.freedesktop.login1, "sleep:idle", mode "block") on the system bus, or the session's
// org.freedesktop.ScreenSaver inhibit where the login manager cannot be reached. Without either
// it does nothing beyond one line on stderr. Asking and answering go over D-Bus without blocking
// the thread; a release asked for before the lock arrived lets it go as soon as it comes. Lives
// on the thread of its owner; released when it goes away and when the application quits.
class SleepInhibitor : public QObject {
    Q_OBJECT
  public:
    // `who` names the application to the user, as the desktop lists the lock.
    explicit SleepInhibitor(QString who, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Takes the lock unless it is held or asked for; `why` tells the user the reason.
    void hold(const QString& why);
    // Lets the lock go now, or as soon as an answer still awaited brings it.
    void release();
    bool wanted() const { return wanted_; }
    bool held() const { return lock_.held(); }

  signals:
    // A lock arrived and is kept, or a held lock was let go.
    void heldChanged(bool held);

  private:
    void request();
    void askScreenSaver();
    void settle(InhibitLock lock);
    void giveUp(const QString& why);

    QString who_;
    QString why_;
    bool wanted_ = false;
    bool asking_ = false;
    bool tried_ = false;
    InhibitLock lock_;
};

} // namespace snapvane::power
