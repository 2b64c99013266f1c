#include "support/ForeignProcessWindow.h"

namespace razu::test {

QString ForeignProcessWindow::helperPath() {
    return QStringLiteral(RAZU_FOREIGN_WINDOW);
}

ForeignProcessWindow::ForeignProcessWindow(const ForeignX11Window::Options& options,
                                           const QProcessEnvironment& environment,
                                           const QString& program) {
    const QRect& g = options.geometry;
    QStringList arguments{
        QStringLiteral("--geometry"),
        QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()),
        QStringLiteral("--title"),
        QString::fromLatin1(options.title),
        QStringLiteral("--background"),
        QString::number(options.background, 16),
        QStringLiteral("--depth"),
        options.ownAlpha ? QStringLiteral("32") : QStringLiteral("24"),
    };
    if (!options.windowClass.isEmpty())
        arguments << QStringLiteral("--class")
                  << QString::fromLatin1(options.instance + ',' + options.windowClass);
    if (!options.gtkApplicationId.isEmpty())
        arguments << QStringLiteral("--gtk-id") << QString::fromUtf8(options.gtkApplicationId);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000)) return;
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    if (process_.canReadLine()) id_ = process_.readLine().trimmed().toUInt();
}

ForeignProcessWindow::~ForeignProcessWindow() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

} // namespace razu::test
