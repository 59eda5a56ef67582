// What the launcher tells the operator about its programs: how one ended,
// what a close did, why a launch could not start. These texts go to the
// history and to notifications as they are.
#include "platform/closeoutcome.h"
#include "platform/durationtext.h"
#include "platform/programend.h"
#include "platform/shellerror.h"
#include "support/qtprinters.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::CloseOutcome;
using platform::ProgramEnd;

TEST(WordingTest, DurationsAreWordedToThePrecisionThatMatters)
{
    // Values are cut, not rounded: 9999 ms stays at 9.9 s and 59999 ms at 59 s. Tenths are shown
    // below 10 s, then whole seconds, and from a minute on the two largest units: 51 h 59 min is 2
    // days of 24 h plus 3 h, and the minutes are dropped. A negative span counts as zero.
    const struct {
        std::chrono::milliseconds span;
        const char *expected;
    } cases[] = {
        {0ms, "0.0 s"},        {-5ms, "0.0 s"},          {349ms, "0.3 s"},      {9999ms, "9.9 s"},
        {10s, "10 s"},         {59999ms, "59 s"},        {60s, "1 min 0 s"},    {125s, "2 min 5 s"},
        {3599s, "59 min 59 s"}, {3600s, "1 h 0 min"},    {3h + 4min + 59s, "3 h 4 min"},
        {24h, "1 d 0 h"},      {51h + 59min, "2 d 3 h"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::durationText(c.span), c.expected) << c.span.count() << " ms";
}

TEST(WordingTest, AProgramsEndSaysHowAndAfterHowLong)
{
    // After the way it ended come the status or signal number, the core dump flag and the running
    // time. A status other than 0 or a signal counts as failed; an unknown status does not, as
    // nothing shows a failure. A program handed over gets no time in its text.
    const struct {
        ProgramEnd end;
        const char *expected;
        bool failed;
    } cases[] = {
        {{ProgramEnd::How::Exited, 0, false, 2500ms}, "exited with status 0 after 2.5 s", false},
        {{ProgramEnd::How::Exited, 3, false, 125s}, "exited with status 3 after 2 min 5 s", true},
        {{ProgramEnd::How::Signalled, SIGTERM, false, 12s}, "ended by signal 15 (SIGTERM) after 12 s", true},
        {{ProgramEnd::How::Signalled, SIGSEGV, true, 1s}, "ended by signal 11 (SIGSEGV, core dumped) after 1.0 s",
         true},
        {{ProgramEnd::How::HandedOver, 0, false, 0ms}, "handed to an application already running", false},
        {{ProgramEnd::How::Unknown, 0, false, 40s}, "ended, status unknown after 40 s", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.end.text(), c.expected);
        EXPECT_EQ(c.end.failed(), c.failed) << c.expected;
    }
}

TEST(WordingTest, ACloseSaysWhatItDid)
{
    // The fields after the action are the number of windows, the grace period, the route and the
    // reason why no window could be asked. An empty route or reason must leave no trace in the
    // text, such as a stray "through" or semicolon, and one window is worded differently from two.
    const struct {
        CloseOutcome outcome;
        const char *expected;
    } cases[] = {
        {{CloseOutcome::Action::NothingToClose, 0, 0ms, {}, {}}, "nothing to close (not running)"},
        {{CloseOutcome::Action::AskedWindows, 1, 0ms, {}, {}}, "asked 1 window to close"},
        {{CloseOutcome::Action::AskedWindows, 2, 0ms, {}, {}}, "asked 2 windows to close"},
        {{CloseOutcome::Action::AskedWindows, 1, 0ms, "sway's IPC", {}}, "asked 1 window to close through sway's IPC"},
        {{CloseOutcome::Action::Terminated, 0, 0ms, {}, {}}, "sent SIGTERM (no window)"},
        {{CloseOutcome::Action::Terminated, 0, 0ms, {}, "this compositor offers no way"},
         "sent SIGTERM (no window; this compositor offers no way)"},
        {{CloseOutcome::Action::TerminatedAfterGrace, 0, 10s, {}, {}}, "still running after 10 s: sent SIGTERM"},
        {{CloseOutcome::Action::KilledAfterGrace, 0, 10s, {}, {}}, "still running 10 s after SIGTERM: sent SIGKILL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.outcome.text(), c.expected);
}

TEST(WordingTest, LaunchErrorsAreWordsNotNumbers)
{
    // Error 26 stands for the codes without words of their own: the number is then given, so that
    // the operator still has something to look up.
    const struct {
        uint16_t error;
        const char *expected;
    } cases[] = {
        {2, "the file is not there"},
        {3, "the working folder or the file's folder is missing"},
        {5, "it is not executable, or access to it is denied"},
        {8, "the system is out of memory or processes"},
        {11, "it is not a program this system can run"},
        {31, "no application opens this kind of document"},
        {26, "the launch failed (error 26)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::shellErrorText(c.error), c.expected);
}
