#include "graphicalsession.h"

#include "platform/waylandconnection.h"
#include "platform/x11probe.h"

#include <QList>

namespace platform {

namespace {

const char *const Hint = "start it from the desktop's menu or at login; from a terminal, qmlaunch --status, "
                         "--list, --hold, --run and --skip steer the running launcher.";

enum class Kind { X11, Wayland, Other };

// "xcb", "wayland-egl", "xcb:nograb": the plugin's name before its options.
Kind kindOf(const QByteArray &entry)
{
    const QByteArray name = entry.split(':').first().trimmed();
    if (name == "xcb")
        return Kind::X11;
    if (name.startsWith("wayland"))
        return Kind::Wayland;
    return Kind::Other;
}

bool x11ServerAnswers(const QByteArray &display)
{
    return x11ServerProblem(display).isEmpty();
}

// A compositor that has gone leaves its socket file; one that has frozen
// accepts and never answers.
bool waylandCompositorAnswers(const QByteArray &path)
{
    return !path.isEmpty() && WaylandConnection::problemAt(path).isEmpty();
}

// What the two display servers say, found once.
struct Displays
{
    bool x11 = false;
    bool wayland = false;
    QString x11Problem;     // empty when it answers
    QString waylandProblem; // empty when it answers

    Displays(const GraphicalSession::Environment &env, const GraphicalSession::Probes &probes)
    {
        if (env.display.isEmpty())
            x11Problem = QStringLiteral("DISPLAY is not set");
        else if (!(x11 = probes.x11Answers(env.display)))
            x11Problem = QStringLiteral("the display %1 does not answer").arg(QString::fromLocal8Bit(env.display));

        if (!env.waylandSocket.isEmpty()) {
            wayland = true; // a connection already made for us
        } else if (env.waylandDisplay.isEmpty()) {
            waylandProblem = QStringLiteral("WAYLAND_DISPLAY is not set");
        } else {
            // As libwayland finds it: a relative name lies in the runtime folder.
            const QByteArray path = env.waylandDisplay.startsWith('/')
                ? env.waylandDisplay
                : env.runtimeDir.isEmpty() ? QByteArray() : env.runtimeDir + '/' + env.waylandDisplay;
            if (!(wayland = probes.waylandAnswers(path)))
                waylandProblem = QStringLiteral("no Wayland compositor answers at WAYLAND_DISPLAY=%1")
                                     .arg(QString::fromLocal8Bit(env.waylandDisplay));
        }
    }

    bool answers(Kind kind) const { return kind == Kind::X11 ? x11 : kind == Kind::Wayland ? wayland : true; }
    QString problem(Kind kind) const { return kind == Kind::X11 ? x11Problem : waylandProblem; }

    QString neither() const
    {
        if (x11Problem.startsWith(QLatin1String("DISPLAY")) && waylandProblem.startsWith(QLatin1String("WAYLAND")))
            return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
        if (x11Problem.startsWith(QLatin1String("DISPLAY")))
            return waylandProblem;
        if (waylandProblem.startsWith(QLatin1String("WAYLAND")))
            return x11Problem;
        return x11Problem + QStringLiteral(", and ") + waylandProblem;
    }
};

QString noSession(const QString &why)
{
    return QStringLiteral("QmLaunch needs a graphical session (%1): %2").arg(why, QLatin1String(Hint));
}

// The platform asked for cannot work, though the other one would.
QString mismatch(const QByteArray &asked, const QString &why, const char *other)
{
    return QStringLiteral("QmLaunch cannot show its window with QT_QPA_PLATFORM=%1: %2; unset "
                          "QT_QPA_PLATFORM or set it to %3.")
        .arg(QString::fromLocal8Bit(asked), why, QLatin1String(other));
}

} // namespace

GraphicalSession::Environment GraphicalSession::Environment::current()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("WAYLAND_SOCKET"),
            qgetenv("XDG_RUNTIME_DIR")};
}

GraphicalSession::Probes GraphicalSession::Probes::system()
{
    return {x11ServerAnswers, waylandCompositorAnswers};
}

GraphicalSession::Verdict GraphicalSession::check(const Environment &env, const Probes &probes)
{
    const Displays displays(env, probes);
    if (env.qpaPlatform.trimmed().isEmpty()) {
        // Qt picks from the session's type and what is named, and aborts
        // when its pick is dead (a stale WAYLAND_DISPLAY beside a live X
        // display): where only one answers, it is named for Qt.
        if (displays.wayland && displays.x11)
            return {};
        if (displays.wayland)
            return {QString(), QByteArray("wayland")};
        if (displays.x11)
            return {QString(), QByteArray("xcb")};
        return {noSession(displays.neither()), {}};
    }

    // "wayland;xcb": Qt tries each in turn, so one that works will do.
    QList<Kind> kinds;
    for (const QByteArray &entry : env.qpaPlatform.split(';')) {
        const Kind kind = kindOf(entry);
        if (displays.answers(kind))
            return {};
        kinds.append(kind);
    }
    if (displays.x11 && !kinds.contains(Kind::X11))
        return {mismatch(env.qpaPlatform, displays.problem(kinds.first()), "xcb"), {}};
    if (displays.wayland && !kinds.contains(Kind::Wayland))
        return {mismatch(env.qpaPlatform, displays.problem(kinds.first()), "wayland"), {}};
    return {noSession(displays.neither()), {}};
}

QString GraphicalSession::prepare()
{
    const Verdict verdict = check(Environment::current(), Probes::system());
    if (!verdict.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", verdict.platform);
    return verdict.problem;
}

} // namespace platform
