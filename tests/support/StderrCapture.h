#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace razu::test {

// Catches what is written to stderr (the log) between its creation and finish().
class StderrCapture {
public:
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What was written so far; the capture goes on.
    QString written() {
        if (saved_ < 0) return text_;
        std::fflush(stderr);
        QFile file(file_.fileName());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    // Ends the capture; what was written.
    QString finish() {
        if (saved_ >= 0) {
            text_ = written();
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        return text_;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
    QString text_;
};

} // namespace razu::test
