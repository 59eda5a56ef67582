/*
 * Keeps a libwayland connection going from Qt's event loop and puts a deadline on its round trips.
 * Connecting requests the registry and makes one round trip, which fills m_globals; bind() and
 * hasGlobal() answer from that list. Afterwards the socket notifier leads to readEvents(), which
 * reads, dispatches and flushes. Errors and timeouts meet in breakOff(): once m_broken is set, the
 * methods that read, send or wait return at once, while the display itself lives until the
 * destructor.
 */
#include "waylandconnection.h"

#include "platform/durationtext.h"
#include "platform/routelimits.h"
#include "platform/socketwait.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <wayland-client.h>

namespace platform {

namespace {

QString noAnswer()
{
    return QStringLiteral("the Wayland compositor did not answer within %1")
        .arg(durationText(routelimits::Request));
}

// wl_display_roundtrip with a deadline: the sync callback's "done", read as
// it comes, or false at the deadline or on a broken connection.
bool syncWithin(wl_display *display, const QDeadlineTimer &deadline)
{
    // Static because libwayland keeps the pointer to the listener, not a copy of it.
    static const wl_callback_listener listener = {
        .done = [](void *data, wl_callback *callback, uint32_t) {
            *static_cast<bool *>(data) = true;
            wl_callback_destroy(callback);
        },
    };
    bool done = false;
    wl_callback *callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    while (!done) {
        // Dispatching comes first: "done" may already be queued, and libwayland lets a thread
        // prepare a read only while its queue is empty.
        if (wl_display_dispatch_pending(display) < 0)
            break;
        if (done)
            return true;
        // A successful prepare must be paired with a read or a cancel, so each way out before the
        // read cancels it.
        if (wl_display_prepare_read(display) != 0)
            continue; // events came in meanwhile: dispatch them first
        // A full socket buffer is no answer yet; the wait below covers it.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            break;
        }
        if (!waitReadable(wl_display_get_fd(display), deadline)) {
            wl_display_cancel_read(display);
            break;
        }
        if (wl_display_read_events(display) < 0)
            break;
    }
    // Without an answer the callback is still alive and points at the local flag; destroying it
    // keeps a late "done" from writing there. After an answer the listener has destroyed it
    // already.
    if (!done)
        wl_callback_destroy(callback);
    return done;
}

} // namespace

QString WaylandConnection::problemAt(const QByteArray &display)
{
    wl_display *connection = wl_display_connect(display.constData());
    if (!connection)
        return QStringLiteral("no Wayland compositor at WAYLAND_DISPLAY=%1").arg(QString::fromLocal8Bit(display));
    const bool answered = syncWithin(connection, QDeadlineTimer(routelimits::Request));
    wl_display_disconnect(connection);
    return answered ? QString() : noAnswer();
}

std::unique_ptr<WaylandConnection> WaylandConnection::connectToCompositor(QString *failure)
{
    // With the variable unset the result is null and *failure stays untouched; the failures
    // further down do fill it in.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    // The socket is opened close-on-exec, so launched programs do not share it.
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        if (failure)
            *failure = QStringLiteral("no Wayland compositor at WAYLAND_DISPLAY=%1")
                           .arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The registry request went out before this sync, so the globals it announces have been
    // handled by the time the answer comes.
    if (!connection->roundtrip()) {
        if (failure)
            *failure = connection->failure();
        return nullptr;
    }
    return connection;
}

WaylandConnection::WaylandConnection(wl_display *display)
    : m_display(display)
{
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
    // Objects made on the display have to go before the display they belong to.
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
    // Only the list entry goes; an object already bound to this global is left to its owner.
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
        // The lower version wins: a global offered at 4 with a maxVersion of 3 is bound at 3, one
        // offered at 2 stays at 2.
        if (global.interface == wanted)
            return wl_registry_bind(m_registry, global.name, interface, std::min(global.version, maxVersion));
    }
    return nullptr;
}

void WaylandConnection::readEvents()
{
    if (m_broken)
        return;
    // A nonzero result means events are queued already; reading is skipped then and they are
    // dispatched below.
    if (wl_display_prepare_read(m_display) == 0)
        wl_display_read_events(m_display);
    wl_display_dispatch_pending(m_display);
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
    if (m_broken)
        return;
    // No flush() here: it queues this method again, and the two would keep the event loop busy
    // without end.
    wl_display_dispatch_pending(m_display);
    checkError();
}

bool WaylandConnection::roundtrip()
{
    if (m_broken)
        return false;
    const bool answered = syncWithin(m_display, QDeadlineTimer(routelimits::Request));
    // Asked before the timeout is considered, so that a broken connection is reported with its own
    // error and only plain silence as no answer.
    checkError();
    if (!answered && !m_broken)
        breakOff(noAnswer());
    return !m_broken;
}

void WaylandConnection::checkError()
{
    if (m_broken)
        return;
    if (const int error = wl_display_get_error(m_display))
        breakOff(QStringLiteral("the connection to the Wayland compositor broke (%1)")
                     .arg(QString::fromLocal8Bit(std::strerror(error))));
}

void WaylandConnection::breakOff(const QString &why)
{
    // State and reason are set before the signal, so its receivers already see isConnected() as
    // false and can read failure().
    m_broken = true;
    m_failure = why;
    m_notifier->setEnabled(false);
    // The objects bound on it are their owners' to drop; the display stays
    // until then, but nothing more is read or sent.
    emit disconnected();
}

} // namespace platform
