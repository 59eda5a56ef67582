/*
 * Keeps a connection to the compositor, the list of globals it announces, and the flag m_broken,
 * which stops all further traffic after the first error. Events are read when the notifier fires
 * or during a round trip, and checkError follows each time to catch a failure. Requests made on
 * bound objects go out with flush, which also queues a later dispatch.
 */
#include "waylandconnection.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <wayland-client.h>

namespace platform {

std::unique_ptr<WaylandConnection> WaylandConnection::connectToCompositor()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    // The socket is opened close-on-exec, so launched programs do not share it.
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The globals arrive as events, so the list that hasGlobal and bind search is empty until this
    // round trip is done.
    if (!connection->roundtrip())
        return nullptr;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display *display)
    : m_display(display)
{
    // Static because libwayland keeps the pointer and does not copy the listener.
    static const wl_registry_listener listener = {&WaylandConnection::onGlobal, &WaylandConnection::onGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WaylandConnection::readEvents);
}

WaylandConnection::~WaylandConnection()
{
    // The notifier may be the sender of the signal that ends the connection.
    m_notifier->setEnabled(false);
    m_notifier.release()->deleteLater();
    // Proxies have to go before their display, so whatever bind returned must be destroyed by now
    // as well.
    wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

void WaylandConnection::onGlobal(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
    static_cast<WaylandConnection *>(data)->m_globals.push_back(
        Global {name, QString::fromLatin1(interface), version});
}

void WaylandConnection::onGlobalRemove(void *data, wl_registry *, uint32_t name)
{
    std::erase_if(static_cast<WaylandConnection *>(data)->m_globals,
                  [name](const Global &global) { return global.name == name; });
}

bool WaylandConnection::hasGlobal(const char *interfaceName) const
{
    const QString wanted = QString::fromLatin1(interfaceName);
    return std::any_of(m_globals.begin(), m_globals.end(),
                       [&](const Global &global) { return global.interface == wanted; });
}

void *WaylandConnection::bind(const wl_interface *interface, uint32_t maxVersion)
{
    const QString wanted = QString::fromLatin1(interface->name);
    for (const Global &global : m_globals) {
        // The first match is taken, at the lower of the two versions: a global at 4 with
        // maxVersion 3 is bound at 3. Asking for more than was announced is a protocol error.
        if (global.interface == wanted)
            return wl_registry_bind(m_registry, global.name, interface, std::min(global.version, maxVersion));
    }
    return nullptr;
}

void WaylandConnection::readEvents()
{
    if (m_broken)
        return;
    // Non-zero means events are still queued, and they have to be dispatched before more is read.
    // After a zero the read must follow, as libwayland counts this thread as a reader.
    if (wl_display_prepare_read(m_display) == 0)
        wl_display_read_events(m_display);
    wl_display_dispatch_pending(m_display);
    // The listeners just run may have made requests; this sends them and checks for errors.
    flush();
}

void WaylandConnection::flush()
{
    if (m_broken)
        return;
    wl_display_flush(m_display);
    checkError();
    // Events a blocking call queued must not wait for the socket to stir.
    QMetaObject::invokeMethod(this, &WaylandConnection::dispatchQueued, Qt::QueuedConnection);
}

void WaylandConnection::dispatchQueued()
{
    // The connection may have broken between flush and this queued call.
    if (m_broken)
        return;
    wl_display_dispatch_pending(m_display);
    checkError();
}

bool WaylandConnection::roundtrip()
{
    if (m_broken)
        return false;
    wl_display_roundtrip(m_display);
    checkError();
    return !m_broken;
}

void WaylandConnection::checkError()
{
    if (m_broken || wl_display_get_error(m_display) == 0)
        return;
    // Set before the signal, so that it is emitted once and a slot calling flush or roundtrip gets
    // straight back.
    m_broken = true;
    qWarning("QmLaunch: the connection to the Wayland compositor broke; its windows can no longer be reached.");
    // A socket that was hung up stays readable and would fire the notifier without end.
    m_notifier->setEnabled(false);
    // The objects bound on it are their owners' to drop; the display stays
    // until then, but nothing more is read or sent.
    emit disconnected();
}

} // namespace platform
