#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

class QMessageBox;

namespace platform {

// Shows a message through the desktop's notification service; when no
// service answers, in a message window of our own that does not block.
class Notifier : public QObject
{
    Q_OBJECT

public:
    // The session bus unless a test hands in another.
    explicit Notifier(QObject *parent = nullptr);
    explicit Notifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~Notifier() override;

    void notify(const QString &summary, const QString &body);

    // The last fallback window still open (tests).
    QMessageBox *fallbackWindow() const;

signals:
    // The service took the message, or the fallback window is showing.
    void shown(bool byService);

private:
    void showFallback(const QString &summary, const QString &body);

    QDBusConnection m_bus;
    QPointer<QMessageBox> m_fallback;
};

} // namespace platform
