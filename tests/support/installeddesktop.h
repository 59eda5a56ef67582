#pragma once

#include "platform/clock.h"
#include "platform/desktop.h"

#include <QByteArray>

#include <memory>

// Installs a fake desktop for a test's life and puts the real one and the
// system clock back after; error boxes become log lines meanwhile. Declare it
// before the window, so the window goes first.
template<class Fake>
class InstalledDesktop
{
public:
    InstalledDesktop()
    {
        qputenv("QMLAUNCH_NO_ERROR_BOX", "1");
        auto fake = std::make_unique<Fake>();
        m_fake = fake.get();
        platform::setDesktop(std::move(fake));
    }
    ~InstalledDesktop()
    {
        platform::setDesktop(nullptr);
        platform::Clock::useSystem();
    }
    Fake *operator->() const { return m_fake; }
    Fake *get() const { return m_fake; }

private:
    Fake *m_fake = nullptr;
};
