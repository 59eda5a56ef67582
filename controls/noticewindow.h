#pragma once

#include "platform/notice.h"

#include <QDialog>
#include <deque>

class QPlainTextEdit;

// The notices no notification service showed, in one window of our own that
// does not block: the last kMaxNotices of them, newest first, one line each
// with the time it came. It starts afresh once the operator has closed it,
// and however many and long the notices, it stays on its screen with its OK
// button in reach; the list scrolls.
class TNoticeWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxNotices = 20;

    explicit TNoticeWindow(QWidget *parent = nullptr);

    // A notice with the replaceKey of one in the list takes its place.
    void add(const platform::Notice &notice);

    // What the list shows (tests).
    QString text() const;

protected:
    void done(int result) override;

private:
    QString listText() const;
    void fitToScreen();

    std::deque<platform::Notice> m_notices; // newest first
    QPlainTextEdit *m_list = nullptr;
};
