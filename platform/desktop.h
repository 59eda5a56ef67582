#pragma once

#include "platform/closeoutcome.h"
#include "platform/notice.h"
#include "platform/programend.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

// How long a program asked to close may take before SIGTERM, unless the
// settings say otherwise.
inline constexpr std::chrono::seconds DefaultCloseGrace {10};

// What the launcher needs of the desktop: start programs and documents and
// close them, restart the system, show a notification. The real implementation
// talks to the X server, GIO and D-Bus; tests install their own.
//
// An instance is the process session a launch started: it runs while any
// process of that session runs, the one started first (its leader) or what
// that one left running.
class Desktop : public QObject
{
    Q_OBJECT

public:
    ~Desktop() override;

    // Starts a file (an executable directly, any other file with its default
    // application). Returns an instance handle above 32, or a shell error
    // code: 2 file not found, 3 path not found, 5 access denied,
    // 8 out of memory, 11 bad format, 31 no association (shellErrorText()
    // words them).
    virtual uint16_t shellExecute(const QString &file, const QString &params, const QString &dir,
                                  int16_t showCmd) = 0;

    // True while any process of the instance's session still runs.
    virtual bool isInstanceRunning(uint16_t instance) = 0;

    // Ends the program an instance stands for: asks every top-level window
    // of its session to close, main windows first; SIGTERM where it has no
    // window, or where it still runs when the close grace is over,
    // which closeEscalated() then reports, as it reports the SIGKILL that
    // follows 10 s after a SIGTERM the session outlived. Returns at once with
    // what it did.
    virtual CloseOutcome closeInstance(uint16_t instance) = 0;
    // How long a program asked to close may take before SIGTERM
    // (DefaultCloseGrace unless set); for closes from now on.
    virtual void setCloseGrace(std::chrono::milliseconds grace);

    // Asks the system to restart. Returns at once; a refusal is not an error.
    // rebootAnswered() tells what the system said.
    virtual void rebootSystem() = 0;

    // The process id of the instance's leader; 0 when there is none (a
    // document handed to an application already running, a failed start).
    virtual qint64 processId(uint16_t instance) const = 0;

    // Shows a notice to the operator without blocking, through the desktop's
    // notification service; noticeNotDelivered() when none answers.
    virtual void notify(const Notice &notice) = 0;
    // A plain notice; one with the replaceKey of an earlier one takes that
    // one's place instead of adding another, an empty key replaces nothing.
    void notify(const QString &summary, const QString &body, const QString &replaceKey = QString());
    // A program could not start or has failed: a critical notice that shows
    // the program's icon.
    void notifyFailure(const QString &program, const QString &summary, const QString &body,
                       const QString &replaceKey);

signals:
    // The process a launch started (the leader of its session) has ended;
    // what it left running keeps the instance running.
    void instanceFinished(uint16_t instance, const platform::ProgramEnd &end);
    // Nothing of the instance's session runs any more.
    void sessionEnded(uint16_t instance);
    // A closed instance still ran when its grace period was over: SIGTERM;
    // or still ran 10 s after SIGTERM: SIGKILL to every process of its session.
    void closeEscalated(uint16_t instance, const platform::CloseOutcome &outcome);
    // The answer to rebootSystem(): accepted or not, in words.
    void rebootAnswered(bool accepted, const QString &detail);
    // No notification service showed the notice: a window of the program's
    // own should.
    void noticeNotDelivered(const platform::Notice &notice);
    // A way to the desktop's windows went down or came back, in a line for
    // the history.
    void windowRouteChanged(const QString &text);
};

// The desktop in use; the real one unless a test installed another.
Desktop &desktop();
// Installs a desktop (tests); nullptr goes back to the real one.
void setDesktop(std::unique_ptr<Desktop> replacement);

} // namespace platform
