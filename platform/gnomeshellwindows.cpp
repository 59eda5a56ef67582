#include "gnomeshellwindows.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <unistd.h>

namespace platform {

namespace {

// From the extension's own interface description and metadata, at build time.
const QString ShellName = QStringLiteral("org.gnome.Shell");
const QString ObjectPath = QStringLiteral(QMLAUNCH_GNOME_OBJECT_PATH);
const QString InterfaceName = QStringLiteral(QMLAUNCH_GNOME_INTERFACE);
const QString ExtensionUuid = QStringLiteral(QMLAUNCH_GNOME_EXTENSION_UUID);

// A whole request, as on every other route to the desktop.
constexpr int kTimeoutMs = 2000;
// How long an extension that did not answer is left alone.
constexpr std::chrono::seconds kAskAgain {10};
// Windows remembered with their process, to ask again of them: far more than
// the programs a schedule keeps open at once.
constexpr qsizetype kMaxOwners = 1024;

struct ShellWindow
{
    uint64_t id = 0;
    pid_t pid = 0;
    QString title;
    bool main = true;
};

QList<ShellWindow> windowsOf(const QDBusMessage &reply)
{
    QList<ShellWindow> windows;
    if (reply.arguments().isEmpty())
        return windows;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong id = 0;
        uint pid = 0;
        QString appId, title;
        bool main = true, minimised = false, maximised = false, focused = false;
        list.beginStructure();
        list >> id >> pid >> appId >> title >> main >> minimised >> maximised >> focused;
        list.endStructure();
        if (id != 0)
            windows.append(ShellWindow {id, pid_t(pid), title, main});
    }
    list.endArray();
    return windows;
}

QDBusMessage request(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(ShellName, ObjectPath, InterfaceName, method);
    message.setArguments(arguments);
    // Only a running shell answers: a second start elsewhere must not have
    // the bus start anything in its name.
    message.setAutoStartService(false);
    return message;
}

} // namespace

std::unique_ptr<GnomeShellWindows> GnomeShellWindows::connectToShell()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    // Asked with the same limit as the shell, not the bus's default.
    QDBusMessage owned = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("NameHasOwner"));
    owned.setArguments({ShellName});
    const QDBusMessage reply = bus.call(owned, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
        return nullptr;
    return std::make_unique<GnomeShellWindows>(bus);
}

GnomeShellWindows::GnomeShellWindows(const QDBusConnection &bus, QObject *parent)
    : WindowDirectory(parent)
    , m_bus(bus)
{
    m_bus.connect(ShellName, ObjectPath, InterfaceName, QStringLiteral("WindowsChanged"), this,
                  SLOT(shellWindowsChanged()));
    reachable();
}

GnomeShellWindows::~GnomeShellWindows() = default;

QString GnomeShellWindows::name() const
{
    return QStringLiteral("the GNOME Shell extension");
}

WindowDirectory::Capabilities GnomeShellWindows::capabilities() const
{
    if (!m_answered)
        return {};
    return Capability::ListsWindows | Capability::ProcessIds | Capability::Close | Capability::Minimise
        | Capability::Maximise;
}

QString GnomeShellWindows::missingRoute() const
{
    if (m_answered)
        return {};
    return QStringLiteral("GNOME Shell reaches native windows only through QmLaunch's extension: "
                          "gnome-extensions enable %1")
        .arg(ExtensionUuid);
}

// The extension answers a list of our own windows once it runs; asked
// again at most every few seconds while it does not.
bool GnomeShellWindows::reachable()
{
    if (m_answered || !m_askAgain.hasExpired())
        return m_answered;
    m_askAgain.setRemainingTime(kAskAgain);
    m_answered = call(QStringLiteral("WindowsOfProcess"), {uint(getpid())}).has_value();
    return m_answered;
}

std::optional<QDBusMessage> GnomeShellWindows::call(const QString &method, const QVariantList &arguments)
{
    const QDBusMessage reply = m_bus.call(request(method, arguments), QDBus::Block, kTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply;
    if (m_answered)
        qWarning("QmLaunch: GNOME Shell's QmLaunch extension did not answer: %s", qPrintable(reply.errorMessage()));
    m_answered = false;
    m_askAgain.setRemainingTime(kAskAgain);
    return std::nullopt;
}

QList<WindowDirectory::Window> GnomeShellWindows::windowsOfSession(pid_t session)
{
    QList<Window> windows;
    if (session <= 0 || !reachable())
        return windows;
    const std::optional<QDBusMessage> reply = call(QStringLiteral("WindowsOfProcess"), {uint(session)});
    if (!reply)
        return windows;
    // What was listed for this session before may have gone since; and the
    // sessions of programs that ended are never asked of again.
    m_owners.removeIf([session](const auto &owner) { return owner.value() == session; });
    if (m_owners.size() > kMaxOwners)
        m_owners.clear();
    for (const ShellWindow &window : windowsOf(*reply)) {
        m_owners.insert(window.id, session);
        windows.append(Window {window.id, window.main, window.pid});
    }
    return windows;
}

// In the background: the answer changes nothing here, and a shell that is
// slow to give it must not hold the launcher.
void GnomeShellWindows::act(const QString &method, uint64_t window)
{
    const auto owner = m_owners.constFind(window);
    if (owner == m_owners.constEnd() || !m_answered)
        return;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(request(method, {uint(*owner), qulonglong(window)}), kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [method](QDBusPendingCallWatcher *w) {
        if (w->isError())
            qWarning("QmLaunch: GNOME Shell refused %s: %s", qPrintable(method), qPrintable(w->error().message()));
        w->deleteLater();
    });
}

void GnomeShellWindows::requestClose(uint64_t window)
{
    act(QStringLiteral("Close"), window);
}

void GnomeShellWindows::requestView(uint64_t window, View view)
{
    if (view == View::Minimised)
        act(QStringLiteral("Minimize"), window);
    else if (view == View::Maximised)
        act(QStringLiteral("Maximize"), window);
}

void GnomeShellWindows::shellWindowsChanged()
{
    m_answered = true;
    emit windowsChanged();
}

void GnomeShellWindows::activateOwnWindow(const QString &title)
{
    const uint self = uint(getpid());
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(request(QStringLiteral("WindowsOfProcess"), {self}), kTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [bus, self, title](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QList<ShellWindow> windows = w->isError() ? QList<ShellWindow>() : windowsOf(w->reply());
        auto chosen = std::find_if(windows.begin(), windows.end(), [&](const ShellWindow &s) { return s.title == title; });
        if (chosen == windows.end())
            chosen = std::find_if(windows.begin(), windows.end(), [](const ShellWindow &s) { return s.main; });
        if (chosen != windows.end())
            QDBusConnection(bus).asyncCall(request(QStringLiteral("Activate"), {self, qulonglong(chosen->id)}), kTimeoutMs);
    });
}

} // namespace platform
