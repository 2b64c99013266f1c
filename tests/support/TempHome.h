#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace razu::test {

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object
// and puts the old values back afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldData_, oldConfig_;
    bool hadHome_, hadData_, hadConfig_;
};

} // namespace razu::test
