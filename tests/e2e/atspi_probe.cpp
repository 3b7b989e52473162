/*
 * Talks to a helper Python process in lockstep: one line of compact JSON goes to its standard
 * input, one line of JSON comes back. Every query runs through ask(); those that carry pid_ need
 * setProcess() first. The wait functions repeat their question until the answer fits or the time
 * is up. error_ keeps the last failure's text, and no later success clears it.
 */
#include "atspi_probe.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

AtspiProbe::AtspiProbe() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(SNAPVANE_SYSTEM_PYTHON), {QStringLiteral(SNAPVANE_ATSPI_PROBE)});
    if (!process_.waitForStarted(10000))
        error_ = QStringLiteral("cannot start the probe: ") + process_.errorString();
}

AtspiProbe::~AtspiProbe() {
    // Closing its input gives the helper the chance to end by itself; after 5 seconds it is
    // killed, and the second wait collects it.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QJsonObject AtspiProbe::ask(const QJsonArray& request) {
    if (!isRunning())
        return {};
    process_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QElapsedTimer clock;
    clock.start();
    // waitForReadyRead() can return with half a line, so only canReadLine() ends the loop early.
    // After 60 seconds readLine() takes what there is; text that is not a JSON object gives an
    // empty answer.
    while (!process_.canReadLine() && clock.elapsed() < 60000)
        process_.waitForReadyRead(1000);
    const QJsonObject answer = QJsonDocument::fromJson(process_.readLine()).object();
    if (answer.contains(QStringLiteral("error")))
        error_ = answer.value(QStringLiteral("error")).toString();
    return answer;
}

bool AtspiProbe::setAccessibilityEnabled(bool enabled) {
    return ask({QStringLiteral("enable"), enabled}).value(QStringLiteral("done")).toBool();
}

QStringList AtspiProbe::tree() {
    QStringList lines;
    for (const QJsonValue& line :
         ask({QStringLiteral("tree"), pid_}).value(QStringLiteral("lines")).toArray())
        lines << line.toString();
    return lines;
}

QJsonObject AtspiProbe::find(const QString& role, const QString& name) {
    return ask({QStringLiteral("find"), pid_, role, name});
}

bool AtspiProbe::waitFor(const QString& role, const QString& name, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!find(role, name).value(QStringLiteral("found")).toBool()) {
        // Checked only after a failed look, so one question is asked even with a timeout of 0.
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(200);
    }
    return true;
}

bool AtspiProbe::waitGone(const QString& role, const QString& name, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (find(role, name).value(QStringLiteral("found")).toBool()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(200);
    }
    return true;
}

bool AtspiProbe::act(const QString& role, const QString& name, const QString& action) {
    const QJsonObject answer = ask({QStringLiteral("act"), pid_, role, name, action});
    if (answer.contains(QStringLiteral("reason")))
        error_ = answer.value(QStringLiteral("reason")).toString();
    return answer.value(QStringLiteral("done")).toBool();
}

QString AtspiProbe::focused() {
    const QJsonObject answer = ask({QStringLiteral("focused"), pid_});
    // Built by the same line() as the text waitFocused() compares it with, so the two match
    // character for character.
    return line(answer.value(QStringLiteral("role")).toString(),
                answer.value(QStringLiteral("name")).toString());
}

bool AtspiProbe::waitFocused(const QString& role, const QString& name, int timeoutMs) {
    const QString wanted = line(role, name);
    QElapsedTimer clock;
    clock.start();
    while (focused() != wanted) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(150);
    }
    return true;
}

QString AtspiProbe::line(const QString& role, const QString& name) {
    return role + QStringLiteral(" \"") + name + QLatin1Char('"');
}
