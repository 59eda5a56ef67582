#pragma once

// The launcher's own heartbeat: a beat every half second, locked to the wall
// clock's phase (just after each second and each half second begins), so
// every second of the day gets its beats however long the ones before took.
// It beats in any event loop, the dialogs' and the splash's too.

#include <QObject>
#include <QTimer>

class THeartbeat : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 500;

    explicit THeartbeat(QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

signals:
    void beat();

private:
    void arm();

    QTimer m_timer;
};
