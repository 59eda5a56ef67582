#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <deque>
#include <map>
#include <optional>

class QMessageBox;

namespace platform {

// Shows a message through the desktop's notification service; when no
// service answers, in one message window of our own that does not block.
// That window lists the notices newest first, the last kMaxNotices of them,
// and starts afresh once the operator has closed it.
class Notifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxNotices = 20;

    // The session bus unless a test hands in another.
    explicit Notifier(QObject *parent = nullptr);
    explicit Notifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~Notifier() override;

    // A notice with the replaceKey of an earlier one takes its place (the
    // service's replaces_id; the earlier entry in the window); an empty key
    // replaces nothing. Never waits for the service.
    void notify(const QString &summary, const QString &body, const QString &replaceKey = QString());

    // The fallback window while it is open (tests).
    QMessageBox *fallbackWindow() const;

signals:
    // The service took the message, or the fallback window is showing it.
    void shown(bool byService);

private:
    struct Notice
    {
        QString summary;
        QString body;
        QString key;
        QDateTime at;
    };
    // What the service knows of a key: the id it gave, and a notice that
    // waits for that id because the call before it has not been answered.
    struct Sent
    {
        uint id = 0;
        bool answerPending = false;
        std::optional<Notice> waiting;
    };

    void sendToService(const Notice &notice);
    void serviceAnswered(const Notice &notice, std::optional<uint> id);
    void showFallback(const Notice &notice);
    QString fallbackText() const;

    QDBusConnection m_bus;
    std::map<QString, Sent> m_sent;
    std::deque<Notice> m_notices; // in the fallback window, newest first
    QPointer<QMessageBox> m_fallback;
};

} // namespace platform
