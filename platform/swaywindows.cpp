/*
 * Talks to sway over two sockets: one carries commands and their replies in turn, the other a
 * subscription to window events, so an event is never mistaken for a reply. connectToSway opens
 * both before it makes the object. Queries and commands go through call, which blocks until the
 * reply is complete. Events come in through the event loop, and readEvents reduces them to
 * windowsChanged, which carries no details, so a listener has to list the windows again.
 */
#include "swaywindows.h"

#include "platform/procstat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cstring>

namespace platform {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr int kMagicSize = 6;
// The magic's 6 bytes, then length and type at 4 bytes each: 14 before the payload.
constexpr int kHeaderSize = kMagicSize + 8;
constexpr int kTimeoutMs = 2000;

constexpr uint32_t kRunCommand = 0;
constexpr uint32_t kSubscribe = 2;
constexpr uint32_t kGetTree = 4;

std::unique_ptr<QLocalSocket> connectTo(const QString &path)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (!socket->waitForConnected(kTimeoutMs))
        return nullptr;
    return socket;
}

// A whole message at the front of buffer: its payload, taken out of it.
std::optional<QByteArray> takeMessage(QByteArray &buffer)
{
    // A message that is not complete leaves the buffer as it was, so the caller can append more
    // and try again. With a payload of 20 bytes nothing is taken until 34 are there.
    if (buffer.size() < kHeaderSize)
        return std::nullopt;
    uint32_t length = 0;
    // Copied rather than read through a pointer, as offset 6 is not aligned for a uint32_t. i3's
    // framing uses the host's byte order, so nothing is swapped.
    std::memcpy(&length, buffer.constData() + kMagicSize, sizeof length);
    if (buffer.size() < kHeaderSize + qsizetype(length))
        return std::nullopt;
    QByteArray payload = buffer.mid(kHeaderSize, length);
    buffer.remove(0, kHeaderSize + length);
    return payload;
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

QByteArray SwayWindows::frame(uint32_t type, const QByteArray &payload)
{
    const auto length = uint32_t(payload.size());
    QByteArray message(kMagic, kMagicSize);
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(reinterpret_cast<const char *>(&type), sizeof type);
    return message + payload;
}

std::unique_ptr<SwayWindows> SwayWindows::connectToSway()
{
    const QString path = qEnvironmentVariable("SWAYSOCK");
    if (path.isEmpty())
        return nullptr;
    auto commands = connectTo(path);
    auto events = commands ? connectTo(path) : nullptr;
    if (!events)
        return nullptr;
    return std::unique_ptr<SwayWindows>(new SwayWindows(std::move(commands), std::move(events)));
}

SwayWindows::SwayWindows(std::unique_ptr<QLocalSocket> commands, std::unique_ptr<QLocalSocket> events)
    : m_commands(std::move(commands))
    , m_events(std::move(events))
{
    connect(m_events.get(), &QLocalSocket::readyRead, this, &SwayWindows::readEvents);
    // sway's answer to this arrives on the event socket too. It has no "change" field, so
    // readEvents passes over it.
    m_events->write(frame(kSubscribe, R"(["window"])"));
    m_events->flush();
}

SwayWindows::~SwayWindows() = default;

QString SwayWindows::name() const
{
    return QStringLiteral("sway's IPC");
}

WindowDirectory::Capabilities SwayWindows::capabilities() const
{
    // After a timeout call aborts this socket, and from then on the directory offers nothing.
    if (m_commands->state() != QLocalSocket::ConnectedState)
        return {};
    return Capability::ListsWindows | Capability::ProcessIds | Capability::Close | Capability::Minimise;
}

std::optional<QJsonValue> SwayWindows::call(uint32_t type, const QByteArray &payload)
{
    if (m_commands->state() != QLocalSocket::ConnectedState)
        return std::nullopt;
    m_commands->write(frame(type, payload));
    QByteArray buffer;
    while (true) {
        // A tree comes as an object and command results as an array, so either is wrapped in a
        // QJsonValue. A payload that does not parse becomes an empty object.
        if (std::optional<QByteArray> reply = takeMessage(buffer))
            return QJsonDocument::fromJson(*reply).isArray()
                ? QJsonValue(QJsonDocument::fromJson(*reply).array())
                : QJsonValue(QJsonDocument::fromJson(*reply).object());
        // The limit is for each wait, not for the whole reply. The connection is given up
        // afterwards, since a late reply would be taken for the answer to the next call.
        if (!m_commands->waitForReadyRead(kTimeoutMs)) {
            qWarning("QmLaunch: sway did not answer on its IPC socket.");
            m_commands->abort();
            return std::nullopt;
        }
        buffer += m_commands->readAll();
    }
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

void SwayWindows::readEvents()
{
    m_eventBuffer += m_events->readAll();
    bool changed = false;
    // One read may bring several events or part of one. The whole ones are taken, the rest waits
    // in m_eventBuffer for the next read, and a batch gives at most one windowsChanged.
    while (std::optional<QByteArray> payload = takeMessage(m_eventBuffer)) {
        const QString change = QJsonDocument::fromJson(*payload).object().value(QLatin1String("change")).toString();
        changed = changed || change == QLatin1String("new") || change == QLatin1String("close");
    }
    if (changed)
        emit windowsChanged();
}

} // namespace platform
