#pragma once

#include "dev_service_process.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Running snapvane-cli against a dev service the way the command-line tests do, and reading what
// it printed.
namespace snapvane::testsupport {

// How a run of snapvane-cli ended (-1: it did not start or did not exit by itself) and what it
// printed on each stream.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The C.UTF-8 locale and no LANGUAGE, so that the command speaks English whatever the machine's
// settings are.
QProcessEnvironment cliEnvironment();
// Starts snapvane-cli with `args` in `environment` and gives it `input`, then closes its input;
// false when it did not start.
bool startCli(QProcess& process, const QStringList& args, const QByteArray& input = {},
              const QProcessEnvironment& environment = cliEnvironment());
// Waits for the end (killing the command after three minutes) and reads both streams; `err` is
// what was read from the error stream before.
CliRun finishCli(QProcess& process, QString err = {});
// Both of the above, in `workingDirectory` when one is given.
CliRun runCli(const QStringList& args, const QByteArray& input = {},
              const QProcessEnvironment& environment = cliEnvironment(),
              const QString& workingDirectory = {});
// Reads the error stream until it holds `text`; false on time-out or when the command ended.
bool waitForErr(QProcess& process, QString& err, const QString& text, int timeoutMs = 60000);

// --service-url and --ca-file of the service.
QStringList serviceArgs(const DevServiceProcess& service);
// upload --event EVENT FOLDER, against the service.
QStringList uploadArgs(const DevServiceProcess& service, qint64 eventId, const QString& folder);

// The endpoint that takes the photos, below /api/.
QString uploadPath();
// A fault rule for that endpoint.
QJsonObject uploadRule(QJsonObject rule);
// Requests to that endpoint in the service's request log.
int uploadRequests(DevServiceProcess& service);

// The events of the account that `token` belongs to, in the service's order, looked up as plain
// JSON text with the answer style set back afterwards. Fails the calling test on the way.
void listEvents(DevServiceProcess& service, const QString& token, QList<qint64>& events);

} // namespace snapvane::testsupport
