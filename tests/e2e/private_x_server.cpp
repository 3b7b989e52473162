/*
 * Runs an Xvfb child process for the lifetime of the object and takes its display number from the
 * first line it prints; without that line the name stays empty.
 */
#include "private_x_server.h"

#include <QDeadlineTimer>

PrivateXServer::PrivateXServer() {
    // -displayfd picks a free display and reports its number once the server accepts clients.
    process_.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!process_.waitForStarted(10000))
        return;
    QDeadlineTimer deadline(15000);
    // Wakes every 100 ms to notice an early exit as well as the 15 second limit; a printed 7
    // becomes ":7".
    while (!process_.canReadLine() && !deadline.hasExpired() &&
           process_.state() == QProcess::Running)
        process_.waitForReadyRead(100);
    if (process_.canReadLine())
        name_ = QLatin1Char(':') + QString::fromLatin1(process_.readLine().trimmed());
}

PrivateXServer::~PrivateXServer() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000))
        process_.kill();
}
