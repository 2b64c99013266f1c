#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace razu {

// The Services entry: other programs of the same user send files, texts or an image to
// the application over the session bus, on the name "org.brisquel.Razu", object
// "/org/brisquel/Razu", interface "org.brisquel.Razu.Services":
//
//   SendToBrisquel(as files, as texts, ay png)
//
// files are absolute paths or "file:" URLs, texts are plain texts (a web link is sent as a
// text), and png is an image, used only when both lists are empty. A call that queues
// nothing is answered with an error whose message says why. Main thread only.
class ServicesProvider : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.brisquel.Razu.Services")
public:
    static inline const QString serviceName = QStringLiteral("org.brisquel.Razu");
    static inline const QString objectPath = QStringLiteral("/org/brisquel/Razu");
    static inline const QString interfaceName = QStringLiteral("org.brisquel.Razu.Services");

    static inline const QString couldNotCaptureText =
        QStringLiteral("Brisquel could not capture the selection");
    static inline const QString nothingToCaptureText =
        QStringLiteral("Nothing Brisquel can capture in the selection");

    struct Handlers {
        // Files and texts under the kind; true when something was queued.
        std::function<bool(const QList<QUrl>& files, const QStringList& texts, const QString& kind)>
            intake;
        // One PNG image under the kind.
        std::function<void(const QByteArray& png, const QString& kind)> intakeImage;
        // The Unix user behind a bus name; nothing when the bus cannot say. By default the
        // bus daemon is asked.
        std::function<std::optional<uint>(const QDBusConnection& bus, const QString& sender)>
            callerUid;
    };

    explicit ServicesProvider(Handlers handlers, QObject* parent = nullptr);
    ~ServicesProvider() override;

    // Exports the object and takes the name on the bus; the reason when that failed.
    std::optional<QString> registerOn(QDBusConnection bus, const QString& name = serviceName);

    // A call is served only for a caller of this process's own Unix user.
    static bool callerAllowed(std::optional<uint> callerUid, uint ownUid);

    // The files argument as URLs; nothing when an entry is neither an absolute path nor a
    // local "file:" URL.
    static std::optional<QList<QUrl>> fileURLs(const QStringList& files);

    // What a call does once its caller was let in: the error message for the caller, or
    // nothing when the material was queued.
    std::optional<QString> send(const QList<QUrl>& files, const QStringList& texts,
                                const QByteArray& png);

public slots:
    Q_SCRIPTABLE void SendToBrisquel(const QStringList& files, const QStringList& texts,
                                     const QByteArray& png);

private:
    Handlers handlers_;
    std::optional<QDBusConnection> bus_;
    QString name_;
};

} // namespace razu
