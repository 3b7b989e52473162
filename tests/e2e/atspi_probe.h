#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// The test's assistive tool: atspi_probe.py over the session's accessibility bus, asked one
// request at a time. Finds objects of one process by role and name, as a screen reader or a UI
// automation tool does, and never by a position on the screen.
class AtspiProbe {
  public:
    AtspiProbe();
    ~AtspiProbe();
    AtspiProbe(const AtspiProbe&) = delete;
    AtspiProbe& operator=(const AtspiProbe&) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString errorText() const { return error_; }

    // The session-wide switch that assistive tools turn on (org.a11y.Status IsEnabled).
    bool setAccessibilityEnabled(bool enabled);

    void setProcess(qint64 pid) { pid_ = pid; }
    // Shown objects, one "role \"name\"" line each, indented two spaces a level.
    QStringList tree();
    // {"found", "states", "description", "actions", "value", "text"}
    QJsonObject find(const QString& role, const QString& name);
    bool waitFor(const QString& role, const QString& name, int timeoutMs = 30000);
    bool waitGone(const QString& role, const QString& name, int timeoutMs = 30000);
    // False with errorText() saying why: not shown, no such action, or the call failed.
    bool act(const QString& role, const QString& name, const QString& action);
    // "role \"name\"" of the object that has the keyboard focus.
    QString focused();
    bool waitFocused(const QString& role, const QString& name, int timeoutMs = 10000);

    static QString line(const QString& role, const QString& name);

  private:
    QJsonObject ask(const QJsonArray& request);

    QProcess process_;
    QString error_;
    qint64 pid_ = 0;
};
