/*
 * Redirects descriptor 2 into a temporary file and keeps a duplicate of the real one. text() and
 * the destructor both go through restore(), which undoes this once and reads the file back.
 */
#include "stderr_capture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

StderrCapture::StderrCapture() {
    char path[] = "/tmp/snapvane-stderr-XXXXXX";
    captureFd_ = mkstemp(path);
    if (captureFd_ < 0)
        return;
    // The open descriptor keeps the nameless file alive until restore() closes it.
    unlink(path);
    std::fflush(stderr);
    savedFd_ = dup(STDERR_FILENO);
    dup2(captureFd_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    restore();
}

QByteArray StderrCapture::text() {
    restore();
    return text_;
}

void StderrCapture::restore() {
    if (savedFd_ < 0)
        return;
    std::fflush(stderr);
    dup2(savedFd_, STDERR_FILENO);
    close(savedFd_);
    savedFd_ = -1;
    lseek(captureFd_, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(captureFd_, buffer, sizeof buffer)) > 0)
        text_.append(buffer, got);
    close(captureFd_);
    captureFd_ = -1;
    // Shown as well, so that a failing run still tells what happened.
    std::fwrite(text_.constData(), 1, std::size_t(text_.size()), stderr);
}
