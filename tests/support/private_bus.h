#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace snapvane::testsupport {

// A dbus-daemon of the test's own, open to the test's user, standing in for the system bus (point
// a process at it with DBUS_SYSTEM_BUS_ADDRESS). Stopped in the destructor.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isReady() const { return !address_.isEmpty(); }
    QString errorText() const { return error_; }
    QString address() const { return address_; }

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
};

} // namespace snapvane::testsupport
