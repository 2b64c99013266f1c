#pragma once

#include "platform/AreaSelector.h"

#include <QString>

namespace razu::platform {

// The area selection through scrot: `scrot --select --silent FILE` run directly (no shell)
// with a file in a private temporary folder under $XDG_RUNTIME_DIR (else the system's
// temporary folder). The folder and the file go as soon as the file has been read.
class ScrotAreaSelector final : public AreaSelector {
public:
    // program: the tool to run; a bare name is looked up in $PATH.
    explicit ScrotAreaSelector(QString program = QStringLiteral("scrot"));

    AreaSelection::Outcome select(const std::atomic<bool>& abandon) override;

    // scrot reads "%" (strftime) and "$" (its own fields) in a file name; doubled they
    // stand for themselves.
    static QString escapeFileName(const QString& path);

private:
    QString program_;
};

} // namespace razu::platform
