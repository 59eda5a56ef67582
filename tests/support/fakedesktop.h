#pragma once

#include "platform/desktop.h"

#include <QStringList>
#include <map>
#include <vector>

namespace testsupport {

// How a faked program ended.
inline platform::ProgramEnd exitedWith(int status, std::chrono::milliseconds ran = {})
{
    return {platform::ProgramEnd::How::Exited, status, false, ran, std::nullopt, false};
}
inline platform::ProgramEnd killedBy(int signal, std::chrono::milliseconds ran = {})
{
    return {platform::ProgramEnd::How::Signalled, signal, false, ran, std::nullopt, false};
}

// A desktop that records what the launcher asks of it and starts nothing.
class FakeDesktop : public platform::Desktop
{
    Q_OBJECT

public:
    struct Launch
    {
        QString file, params, dir;
        int16_t showCmd;
        uint16_t instance;
    };
    using Notice = platform::Notice;

    uint16_t shellExecute(const QString &file, const QString &params, const QString &dir, int16_t showCmd) override
    {
        const uint16_t instance = failWith ? failWith : nextInstance++;
        launches.push_back({file, params, dir, showCmd, instance});
        if (instance > 32)
            running[instance] = true;
        return instance;
    }
    bool isInstanceRunning(uint16_t instance) override { return running.count(instance) && running[instance]; }
    // Asks "windowsPerClose" windows of a running instance; the program ends
    // only when the test says so (finish()).
    platform::CloseOutcome closeInstance(uint16_t instance) override
    {
        closes.push_back(instance);
        platform::CloseOutcome outcome;
        if (isInstanceRunning(instance)) {
            outcome.action = windowsPerClose ? platform::CloseOutcome::Action::AskedWindows
                                             : platform::CloseOutcome::Action::Terminated;
            outcome.windows = windowsPerClose;
        }
        return outcome;
    }
    void rebootSystem() override { ++reboots; }
    qint64 processId(uint16_t instance) const override { return instance > 32 ? 1000 + instance : 0; }
    void notify(const Notice &notice) override
    {
        notes << notice.summary + ": " + notice.body;
        notices.push_back(notice);
    }
    using Desktop::notify;

    // The leader ends and with it the whole session.
    void finish(uint16_t instance, const platform::ProgramEnd &end = exitedWith(0))
    {
        endLeader(instance, end);
        endSession(instance);
    }
    // The leader ends; what it left keeps the instance running.
    void endLeader(uint16_t instance, const platform::ProgramEnd &end = exitedWith(0))
    {
        emit instanceFinished(instance, end);
    }
    void endSession(uint16_t instance)
    {
        running[instance] = false;
        emit sessionEnded(instance);
    }
    // The grace of a close ran out with the instance still running.
    void escalateClose(uint16_t instance, std::chrono::milliseconds grace = std::chrono::seconds(10))
    {
        platform::CloseOutcome outcome;
        outcome.action = platform::CloseOutcome::Action::TerminatedAfterGrace;
        outcome.grace = grace;
        emit closeEscalated(instance, outcome);
    }

    uint16_t nextInstance = 33;
    uint16_t failWith = 0;
    int windowsPerClose = 1;
    std::vector<Launch> launches;
    std::map<uint16_t, bool> running;
    std::vector<uint16_t> closes;
    int reboots = 0;
    QStringList notes;
    std::vector<Notice> notices;
};

} // namespace testsupport
