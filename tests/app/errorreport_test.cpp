// The error report: the text is on standard error and at the hook before the
// box waits for its OK.
#include "app/errorreport.h"
#include "support/tempdir.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

// Standard error into a file for the test's length.
class CapturedStderr
{
public:
    explicit CapturedStderr(const QString &path)
        : m_path(path)
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        FILE *file = std::fopen(QFile::encodeName(path).constData(), "w");
        dup2(fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~CapturedStderr()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    QByteArray text() const
    {
        std::fflush(stderr);
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_path;
    int m_saved = -1;
};

} // namespace

TEST(ErrorReportTest, TheErrorIsOneLineOnStandardErrorAndAtTheHookWhileTheBoxStillWaits)
{
    ASSERT_TRUE(messageBoxesShown());
    const testsupport::TempDir temp;
    const CapturedStderr captured(temp.file(QStringLiteral("stderr")));
    QStringList hooked;
    setErrorReportHook([&hooked](const QString &message) { hooked << message; });

    QByteArray whileShown;
    bool boxShown = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        boxShown = box != nullptr;
        whileShown = captured.text();
        if (box)
            box->accept();
    });
    guarded([] { throw std::runtime_error("Cannot read /tmp/x/qmlaunch.dat:\nit is not a regular file"); });
    setErrorReportHook(nullptr);

    EXPECT_TRUE(boxShown);
    // Its first line; the offscreen platform may add warnings of its own after it.
    const QByteArray line = "QmLaunch: Cannot read /tmp/x/qmlaunch.dat: it is not a regular file\n";
    EXPECT_EQ(whileShown.left(line.size()).toStdString(), line.toStdString());
    EXPECT_EQ(hooked, QStringList{"Cannot read /tmp/x/qmlaunch.dat:\nit is not a regular file"});
}
