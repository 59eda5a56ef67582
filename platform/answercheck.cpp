#include "answercheck.h"

#include <QMetaObject>
#include <QPointer>

namespace platform {

AnswerCheck::AnswerCheck(Check check, QObject *parent)
    : QObject(parent)
    , m_check(std::move(check))
{
}

AnswerCheck::~AnswerCheck()
{
    if (m_thread.joinable())
        m_thread.join();
}

void AnswerCheck::start()
{
    if (m_running)
        return;
    if (m_thread.joinable())
        m_thread.join(); // done already: its verdict came
    m_running = true;
    m_thread = std::thread([this, check = m_check] {
        const QString failure = check();
        // Queued to our thread; dropped there if this object has gone (the
        // destructor waits for this thread, so it has not yet).
        QMetaObject::invokeMethod(this, [this, failure] { deliver(failure); }, Qt::QueuedConnection);
    });
}

void AnswerCheck::deliver(const QString &failure)
{
    m_running = false;
    emit finished(failure);
}

} // namespace platform
