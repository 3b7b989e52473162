/*
 * Launches a dbus-daemon on a socket inside a temporary folder and takes it down with the object.
 * The constructor writes the configuration, starts the daemon and reads the address it prints. A
 * step that fails puts its message in error_ and returns with address_ still empty, which is what
 * isReady() tests.
 */
#include "private_bus.h"

#include <QFile>

namespace snapvane::testsupport {

PrivateBus::PrivateBus() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = file.errorString();
        return;
    }
    file.write(
        QStringLiteral(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow send_type="signal"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
)")
            .arg(dir_.filePath(QStringLiteral("bus")))
            .toUtf8());
    file.close();
    // Stderr stays apart, so the first line on stdout is the address and the daemon's complaints
    // can be quoted on failure.
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) {
        error_ = daemon_.errorString();
        return;
    }
    // Output can arrive in pieces; the loop ends at a whole line, after 10 seconds without output,
    // or when the daemon exits.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    const QString line = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (line.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon printed no address: ") +
                 QString::fromUtf8(daemon_.readAllStandardError());
        return;
    }
    address_ = line;
}

PrivateBus::~PrivateBus() {
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // A daemon still running after 5 seconds is killed, then waited for again.
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

} // namespace snapvane::testsupport
