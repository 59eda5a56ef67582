#pragma once

#include "platform/desktop.h"

#include <QStringList>
#include <map>
#include <vector>

namespace testsupport {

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

    uint16_t shellExecute(const QString &file, const QString &params, const QString &dir, int16_t showCmd) override
    {
        const uint16_t instance = failWith ? failWith : nextInstance++;
        launches.push_back({file, params, dir, showCmd, instance});
        if (instance > 32)
            running[instance] = true;
        return instance;
    }
    bool isInstanceRunning(uint16_t instance) override { return running.count(instance) && running[instance]; }
    platform::WindowId findWindowFromInstance(uint16_t instance) override
    {
        return isInstanceRunning(instance) ? 0x100000 + instance : 0;
    }
    void postQuit(platform::WindowId window) override { quits.push_back(window); }
    void rebootSystem() override { ++reboots; }
    void notify(const QString &summary, const QString &body) override { notes << summary + ": " + body; }

    void finish(uint16_t instance)
    {
        running[instance] = false;
        emit instanceFinished(instance);
    }

    uint16_t nextInstance = 33;
    uint16_t failWith = 0;
    std::vector<Launch> launches;
    std::map<uint16_t, bool> running;
    std::vector<platform::WindowId> quits;
    int reboots = 0;
    QStringList notes;
};

} // namespace testsupport
