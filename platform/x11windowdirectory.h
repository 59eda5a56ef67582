#pragma once

#include "platform/windowdirectory.h"

#include <memory>

namespace platform {

class X11Windows;

// The X11 server's windows (X11 programs, and Xwayland ones on a Wayland
// desktop) behind the directory's interface.
class X11WindowDirectory : public WindowDirectory
{
    Q_OBJECT

public:
    explicit X11WindowDirectory(QObject *parent = nullptr);
    ~X11WindowDirectory() override;

    QString name() const override;
    Capabilities capabilities() const override;
    QList<Window> windowsOfSession(pid_t session) override;
    void requestClose(uint64_t window) override;
    void requestView(uint64_t window, View view) override;

private:
    std::unique_ptr<X11Windows> m_x11;
};

} // namespace platform
