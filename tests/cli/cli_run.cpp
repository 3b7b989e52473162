/*
 * Starts the command-line tool as a child process, feeds its input, collects its output, and
 * queries the dev service about what arrived. A plain run goes through runCli, which chains
 * startCli and finishCli. A test that must act while the tool is running calls startCli, then
 * waitForErr, and passes the text gathered so far to finishCli, so that no error output is lost.
 */
#include "cli_run.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTest>

namespace snapvane::testsupport {

QProcessEnvironment cliEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LANGUAGE can take precedence over LC_ALL when translations are chosen, so setting LC_ALL
    // alone would not be enough.
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

bool startCli(QProcess& process, const QStringList& args, const QByteArray& input,
              const QProcessEnvironment& environment) {
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SNAPVANE_CLI_BINARY), args);
    if (!process.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        process.write(input);
    // Signals end of input once the pending bytes are written; without it a command that reads to
    // the end would wait forever.
    process.closeWriteChannel();
    return true;
}

CliRun finishCli(QProcess& process, QString err) {
    if (!process.waitForFinished(180000))
        process.kill();
    // A crashed process has no meaningful exit code, so it is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            err + QString::fromUtf8(process.readAllStandardError())};
}

CliRun runCli(const QStringList& args, const QByteArray& input,
              const QProcessEnvironment& environment, const QString& workingDirectory) {
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // The default CliRun has exit code -1 and empty streams.
    if (!startCli(process, args, input, environment))
        return {};
    return finishCli(process);
}

bool waitForErr(QProcess& process, QString& err, const QString& text, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The text is looked for before the clock and the process state, so a match in the last chunk
    // counts even if the command has just ended.
    while (!err.contains(text)) {
        if (clock.hasExpired(timeoutMs) || process.state() != QProcess::Running)
            return false;
        // Waits in short slices, so an ended process or an expired clock is noticed within about
        // 200 ms.
        process.waitForReadyRead(200);
        err += QString::fromUtf8(process.readAllStandardError());
    }
    return true;
}

QStringList serviceArgs(const DevServiceProcess& service) {
    return {QStringLiteral("--service-url"), service.serviceBaseUrl().toString(),
            QStringLiteral("--ca-file"), service.caFile()};
}

QStringList uploadArgs(const DevServiceProcess& service, qint64 eventId, const QString& folder) {
    return QStringList{QStringLiteral("upload"), QStringLiteral("--event"),
                       QString::number(eventId), folder} +
           serviceArgs(service);
}

QString uploadPath() {
    return QStringLiteral("etkinlikresim/etkinlikresimuncompress");
}

// Other keys of the given rule are kept; its method and path are overwritten.
QJsonObject uploadRule(QJsonObject rule) {
    rule[QStringLiteral("method")] = QStringLiteral("POST");
    rule[QStringLiteral("path")] = uploadPath();
    return rule;
}

int uploadRequests(DevServiceProcess& service) {
    int count = 0;
    for (const QJsonValue request : service.requests())
        count += request[QStringLiteral("path")].toString() == uploadPath() ? 1 : 0;
    return count;
}

// Returns through a parameter because QVERIFY needs a void function; it leaves only this function,
// so the caller has to check for failure itself. New ids are appended to whatever `events` holds.
void listEvents(DevServiceProcess& service, const QString& token, QList<qint64>& events) {
    QVERIFY(service.setAnswerStyle(QStringLiteral("text")));
    const HttpAnswer listed = service.send("GET", QStringLiteral("api/etkinlik?EtkinlikDurumId=4"),
                                           {}, {{"AUTH_TOKEN", token.toUtf8()}});
    // A body that is not the expected JSON yields an empty array, and then nothing is appended.
    for (const QJsonValue event : QJsonDocument::fromJson(listed.body)["Veri"].toArray())
        events << event["EtkinlikId"].toInteger();
    QVERIFY(service.setAnswerStyle(QStringLiteral("alternate")));
}

} // namespace snapvane::testsupport
