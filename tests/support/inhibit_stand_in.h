#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace snapvane::testsupport {

// Runs the stand-in login manager (on the bus of `systemBusAddress`) or the session's stand-in
// screen saver, and collects what it records: one line per Inhibit call and per release.
class InhibitStandIn {
  public:
    enum class Kind { loginManager, screenSaver };

    InhibitStandIn(Kind kind, const QString& systemBusAddress = {});
    ~InhibitStandIn();
    InhibitStandIn(const InhibitStandIn&) = delete;
    InhibitStandIn& operator=(const InhibitStandIn&) = delete;

    bool isReady() const { return ready_; }
    QString errorText() const { return error_; }

    // The lines recorded so far, oldest first.
    QStringList lines();
    int inhibits() { return count(QStringLiteral("Inhibit ")); }
    // Locks let go: pipes closed, or UnInhibit calls.
    int releases();
    // Runs the event loop until the stand-in recorded `inhibits` calls and `releases` releases,
    // at most `timeoutMs`; true when it did.
    bool waitFor(int inhibits, int releases, int timeoutMs = 20000);
    // True when the lines stay as they are for `ms` (nothing more was asked or let go).
    bool staysQuiet(int ms);

  private:
    int count(const QString& prefix);

    QProcess process_;
    QStringList lines_;
    bool ready_ = false;
    QString error_;
};

} // namespace snapvane::testsupport
