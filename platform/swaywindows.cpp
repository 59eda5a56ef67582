#include "swaywindows.h"

#include "platform/durationtext.h"
#include "platform/ipcsocket.h"
#include "platform/procstat.h"
#include "platform/routelimits.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr int kMagicSize = 6;
constexpr int kHeaderSize = kMagicSize + 8;

constexpr uint32_t kRunCommand = 0;
constexpr uint32_t kSubscribe = 2;
constexpr uint32_t kGetTree = 4;
constexpr uint32_t kGetVersion = 7;

const QString Closed = QStringLiteral("sway closed its IPC socket");

QString noAnswer()
{
    return QStringLiteral("sway's IPC did not answer within %1").arg(durationText(routelimits::Request));
}

QString tooLong(quint64 length)
{
    return QStringLiteral("sway's IPC announced a reply of %1 bytes, more than the %2 MiB taken")
        .arg(length)
        .arg(routelimits::ReplyBytes / (1024 * 1024));
}

// The windows below a node of the tree, tiled and floating, newest first
// (sway numbers its containers as it makes them).
void collectViews(const QJsonObject &node, QList<QJsonObject> &views)
{
    // A workspace is passed over even if it has a pid, but its children are still visited, like
    // those of every other node.
    if (node.contains(QLatin1String("pid")) && node.value(QLatin1String("type")) != QLatin1String("workspace"))
        views.append(node);
    for (const char *key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(key)).toArray())
            collectViews(child.toObject(), views);
    }
}

} // namespace

SwayWindows::Taken SwayWindows::takeMessage(QByteArray &buffer)
{
    Taken taken;
    if (buffer.size() < kHeaderSize)
        return taken;
    if (!buffer.startsWith(QByteArray(kMagic, kMagicSize))) {
        taken.failure = QStringLiteral("sway's IPC sent a message without its i3-ipc header");
        return taken;
    }
    uint32_t length = 0;
    std::memcpy(&length, buffer.constData() + kMagicSize, sizeof length);
    if (length > routelimits::ReplyBytes) {
        taken.failure = tooLong(length);
        return taken;
    }
    if (buffer.size() < kHeaderSize + qsizetype(length))
        return taken;
    taken.payload = buffer.mid(kHeaderSize, length);
    buffer.remove(0, kHeaderSize + length);
    return taken;
}

QByteArray SwayWindows::frame(uint32_t type, const QByteArray &payload)
{
    const auto length = uint32_t(payload.size());
    QByteArray message(kMagic, kMagicSize);
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(reinterpret_cast<const char *>(&type), sizeof type);
    return message + payload;
}

const QString SwayWindows::NotThere = QStringLiteral("nothing answers on sway's IPC socket");

QString SwayWindows::problemAt(const QString &path)
{
    const QDeadlineTimer deadline(routelimits::Request);
    const std::unique_ptr<IpcSocket> socket = IpcSocket::connectTo(path, deadline);
    if (!socket || !socket->sendAll(frame(kGetVersion, {}), deadline))
        return NotThere;
    QByteArray buffer;
    while (true) {
        const Taken taken = takeMessage(buffer);
        if (!taken.failure.isEmpty())
            return taken.failure;
        if (taken.payload)
            return {};
        switch (socket->readBefore(buffer, kHeaderSize + routelimits::ReplyBytes - buffer.size(), deadline)) {
        case IpcSocket::Read::Some:
            break;
        case IpcSocket::Read::NothingYet:
            return noAnswer();
        case IpcSocket::Read::Closed:
            return Closed;
        }
    }
}

std::unique_ptr<SwayWindows> SwayWindows::connectToSway()
{
    const QString path = qEnvironmentVariable("SWAYSOCK");
    if (path.isEmpty())
        return nullptr;
    const QDeadlineTimer deadline(routelimits::Request);
    auto commands = IpcSocket::connectTo(path, deadline);
    auto events = commands ? IpcSocket::connectTo(path, deadline) : nullptr;
    if (!events || !events->sendAll(frame(kSubscribe, R"(["window"])"), deadline))
        return nullptr;
    return std::unique_ptr<SwayWindows>(new SwayWindows(std::move(commands), std::move(events)));
}

SwayWindows::SwayWindows(std::unique_ptr<IpcSocket> commands, std::unique_ptr<IpcSocket> events)
    : m_commands(std::move(commands))
    , m_events(std::move(events))
    , m_eventsReadable(std::make_unique<QSocketNotifier>(m_events->descriptor(), QSocketNotifier::Read))
{
    connect(m_eventsReadable.get(), &QSocketNotifier::activated, this, &SwayWindows::readEvents);
}

SwayWindows::~SwayWindows() = default;

QString SwayWindows::name() const
{
    return QStringLiteral("sway's IPC");
}

WindowDirectory::Capabilities SwayWindows::capabilities() const
{
    if (!failure().isEmpty() || !m_commands->isOpen())
        return {};
    return Capability::ListsWindows | Capability::ProcessIds | Capability::Close | Capability::Minimise;
}

// One request and its whole reply within the request limit: a server that
// dribbles its answer a byte at a time is as good as gone.
std::optional<QJsonValue> SwayWindows::call(uint32_t type, const QByteArray &payload)
{
    if (!failure().isEmpty())
        return std::nullopt;
    const QDeadlineTimer deadline(routelimits::Request);
    if (!m_commands->sendAll(frame(type, payload), deadline)) {
        fail(deadline.hasExpired() ? noAnswer() : Closed);
        return std::nullopt;
    }
    QByteArray buffer;
    while (true) {
        Taken taken = takeMessage(buffer);
        if (!taken.failure.isEmpty()) {
            fail(taken.failure);
            return std::nullopt;
        }
        if (taken.payload) {
            const QJsonDocument reply = QJsonDocument::fromJson(*taken.payload);
            return reply.isArray() ? QJsonValue(reply.array()) : QJsonValue(reply.object());
        }
        // Never more than the rest of the largest message.
        switch (m_commands->readBefore(buffer, kHeaderSize + routelimits::ReplyBytes - buffer.size(), deadline)) {
        case IpcSocket::Read::Some:
            break;
        case IpcSocket::Read::NothingYet:
            fail(noAnswer());
            return std::nullopt;
        case IpcSocket::Read::Closed:
            fail(Closed);
            return std::nullopt;
        }
    }
}

void SwayWindows::fail(const QString &why)
{
    if (!failure().isEmpty())
        return;
    giveUp(why);
    m_eventsReadable->setEnabled(false);
    m_commands->close();
    m_events->close();
}

void SwayWindows::command(const QString &text)
{
    const std::optional<QJsonValue> reply = call(kRunCommand, text.toUtf8());
    // sway sends one result for each command, and the text holds one. No reply or an empty array
    // leaves "success" missing, which counts as refused.
    const QJsonObject first = reply ? reply->toArray().first().toObject() : QJsonObject();
    if (!first.value(QLatin1String("success")).toBool())
        qWarning("QmLaunch: sway refused \"%s\": %s", qPrintable(text),
                 qPrintable(first.value(QLatin1String("error")).toString()));
}

QList<WindowDirectory::Window> SwayWindows::windowsOfSession(pid_t session)
{
    QList<Window> windows;
    const std::optional<QJsonValue> tree = call(kGetTree, {});
    if (!tree)
        return windows;
    QList<QJsonObject> views;
    collectViews(tree->toObject(), views);
    // The tree is in layout order. Ids 5, 12 and 9 become 12, 9, 5, so the oldest window is last,
    // which is where WindowViewSetter looks for it.
    std::sort(views.begin(), views.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QLatin1String("id")).toInteger() > b.value(QLatin1String("id")).toInteger();
    });
    for (const QJsonObject &view : views) {
        // Xwayland windows are the X11 directory's.
        if (view.value(QLatin1String("shell")) == QLatin1String("xwayland"))
            continue;
        const auto pid = pid_t(view.value(QLatin1String("pid")).toInteger());
        // A pid that is not a number reads as 0 and is left out before the session lookup.
        if (pid > 0 && sessionOfProcess(pid) == session)
            windows.append(Window {uint64_t(view.value(QLatin1String("id")).toInteger()), true, pid});
    }
    return windows;
}

void SwayWindows::requestClose(uint64_t window)
{
    // One window, where [pid=N] would reach every window of the process.
    command(QStringLiteral("[con_id=%1] kill").arg(window));
}

void SwayWindows::requestView(uint64_t window, View view)
{
    // Other views are ignored, in line with capabilities, which leaves out Maximise.
    if (view == View::Minimised)
        command(QStringLiteral("[con_id=%1] move scratchpad").arg(window));
}

WindowDirectory::Capabilities SwayWindows::x11ViewCapabilities() const
{
    return capabilities() & Capability::Minimise;
}

void SwayWindows::requestX11View(uint32_t x11Window, View view)
{
    if (view == View::Minimised)
        command(QStringLiteral("[id=%1] move scratchpad").arg(x11Window));
}

void SwayWindows::readEvents()
{
    bool changed = false;
    while (failure().isEmpty()) {
        const IpcSocket::Read read
            = m_events->readAvailable(m_eventBuffer, kHeaderSize + routelimits::ReplyBytes - m_eventBuffer.size());
        while (true) {
            Taken taken = takeMessage(m_eventBuffer);
            if (!taken.failure.isEmpty()) {
                fail(taken.failure);
                return;
            }
            if (!taken.payload)
                break;
            const QString change
                = QJsonDocument::fromJson(*taken.payload).object().value(QLatin1String("change")).toString();
            changed = changed || change == QLatin1String("new") || change == QLatin1String("close");
        }
        if (read == IpcSocket::Read::Closed)
            fail(Closed);
        if (read != IpcSocket::Read::Some)
            break;
    }
    if (changed)
        emit windowsChanged();
}

} // namespace platform
