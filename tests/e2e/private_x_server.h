#pragma once

#include <QProcess>
#include <QString>

// An Xvfb of the test's own, so that its windows neither cover nor get covered by the windows of
// tests running at the same time, and a window manager started on it manages nothing else.
class PrivateXServer {
  public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N" once the server is ready; empty when it could not be started.
    QString name() const { return name_; }

  private:
    QProcess process_;
    QString name_;
};
