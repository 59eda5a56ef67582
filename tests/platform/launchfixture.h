#pragma once

#include "platform/linuxdesktop.h"
#include "support/tempdir.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <sys/types.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (const QString &text : list) {
        PrintTo(text, out);
        *out << ' ';
    }
    *out << '}';
}

namespace testsupport {

// What the test program wrote about itself when it started.
struct ProgramRecord
{
    pid_t pid = 0;
    pid_t session = 0;
    QString signalState; // "blocked/ignored" counts it inherited
    QString workDir;
    QStringList arguments;
};

// Real launches of the test program through LinuxDesktop. Every instance a
// test started and left running is killed by its session at the end.
class LaunchFixture : public ::testing::Test
{
protected:
    void TearDown() override;

    // Starts the test program in a mode ("exit", "idle", "window", ...; see
    // testprog.cpp); name keys the record it writes. $QMLTEST_STATUS, when
    // set, is the exit status of this launch only.
    uint16_t launch(const QString &mode, const QString &name, const QString &params = {},
                    const QString &dir = {}, int16_t showCmd = 5);
    uint16_t launchFile(const QString &file, const QString &mode, const QString &name,
                        const QString &params = {}, const QString &dir = {}, int16_t showCmd = 5);
    void expectStarted(uint16_t instance);

    std::optional<ProgramRecord> awaitRecord(const QString &name);
    QStringList events(const QString &name) const;
    bool awaitEvent(const QString &name, const QString &event);
    bool awaitFinished(uint16_t instance);

    static QString testProgram();
    // Children of this process that ended and were never reaped.
    static int zombieChildren();

    platform::LinuxDesktop desktop;
    TempDir temp;

private:
    std::map<uint16_t, QString> m_started;
};

} // namespace testsupport
