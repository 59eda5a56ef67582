#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <thread>

namespace platform {

// Asks, on a thread of its own, whether a desktop server answers, so that
// the launcher's thread never waits for one that is frozen: the check is
// bounded by the request limit, and its verdict comes back as a signal in the
// thread that made this object.
class AnswerCheck : public QObject
{
    Q_OBJECT

public:
    // Empty when the server answered, else why not.
    using Check = std::function<QString()>;

    explicit AnswerCheck(Check check, QObject *parent = nullptr);
    // Waits for a check under way, which its limit bounds.
    ~AnswerCheck() override;

    // Starts a check unless one is under way.
    void start();
    bool isRunning() const { return m_running; }

signals:
    void finished(const QString &failure);

private:
    void deliver(const QString &failure);

    Check m_check;
    std::thread m_thread;
    bool m_running = false;
};

} // namespace platform
