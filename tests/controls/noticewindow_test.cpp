#include "controls/noticewindow.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QDateTime Eight(QDate(2027, 3, 1), QTime(8, 0, 0));

platform::Notice notice(int second, const QString &body, const QString &key = QString(),
                        const QString &summary = QStringLiteral("QmLaunch"))
{
    platform::Notice n;
    n.summary = summary;
    n.body = body;
    n.replaceKey = key;
    n.at = Eight.addSecs(second);
    return n;
}

int visibleWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += widget->isVisible();
    return count;
}

} // namespace

TEST(NoticeWindow, ShowsWithoutBlockingAndInPlainText)
{
    TNoticeWindow window;
    window.add(notice(0, QStringLiteral("<b>Nightly</b> maintenance begins")));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(window.windowTitle(), "QmLaunch");
    EXPECT_EQ(window.text(), "08:00:00  <b>Nightly</b> maintenance begins");
}

// One notice a second for weeks must not pile up windows or lines.
TEST(NoticeWindow, IsOneWindowWithTheLatestNoticesNewestFirst)
{
    TNoticeWindow window;
    const int total = TNoticeWindow::kMaxNotices + 10;
    for (int i = 1; i <= total; ++i)
        window.add(notice(i, QStringLiteral("Notice %1").arg(i)));
    EXPECT_EQ(visibleWindows(), 1);
    const QStringList lines = window.text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), TNoticeWindow::kMaxNotices);
    EXPECT_EQ(lines.first(), QStringLiteral("08:00:%1  Notice %1").arg(total));
    EXPECT_EQ(lines.last(), QStringLiteral("08:00:%1  Notice %1").arg(total - TNoticeWindow::kMaxNotices + 1));

    // Closed by the operator: the next notice starts a new list.
    window.findChild<QPushButton *>()->click();
    EXPECT_FALSE(window.isVisible());
    window.add(notice(40, QStringLiteral("Backup failed"), QStringLiteral("backup")));
    EXPECT_EQ(window.text(), "08:00:40  Backup failed");

    // A keyed notice takes the place of its key's earlier entry; the title
    // is the newest one's summary, and older ones of another say theirs.
    window.add(notice(41, QStringLiteral("Tea")));
    window.add(notice(42, QStringLiteral("Backup failed again"), QStringLiteral("backup"),
                      QStringLiteral("QmLaunch: failure")));
    EXPECT_EQ(window.text(), "08:00:42  Backup failed again\n08:00:41  QmLaunch: Tea");
    EXPECT_EQ(window.windowTitle(), "QmLaunch: failure");
    EXPECT_EQ(visibleWindows(), 1);
}

// Twenty long notices: the window stays on the screen with its OK button in
// reach, and the list scrolls; moved past an edge, the next notice brings it back.
TEST(NoticeWindow, StaysOnTheScreenWhateverItLists)
{
    TNoticeWindow window;
    const QString longBody = QStringLiteral("\"Nightly backup of the message base\" could not start: ").repeated(6);
    for (int i = 0; i < TNoticeWindow::kMaxNotices; ++i)
        window.add(notice(i, longBody + QString::number(i)));
    const QRect screen = window.screen()->availableGeometry();
    const auto okInReach = [&] {
        const QPushButton *ok = window.findChild<QPushButton *>();
        return screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
    };
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.frameGeometry().x() << "," << window.frameGeometry().y();
    EXPECT_TRUE(okInReach());
    EXPECT_GT(window.findChild<QPlainTextEdit *>()->verticalScrollBar()->maximum(), 0);

    window.move(screen.right() - 10, screen.bottom() - 10);
    window.add(notice(30, QStringLiteral("One more")));
    EXPECT_TRUE(screen.contains(window.frameGeometry()));
    EXPECT_TRUE(okInReach());
}
