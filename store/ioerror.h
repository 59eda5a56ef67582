#pragma once

#include <QString>
#include <stdexcept>

// The input/output error of the data and settings files: which file, what
// failed, and the system's reason, in one message for the error report.
class EInOutError : public std::runtime_error
{
public:
    EInOutError(const QString &fileName, const QString &operation, const QString &reason);

    QString fileName() const { return m_fileName; }
    QString operation() const { return m_operation; }
    QString reason() const { return m_reason; }

private:
    QString m_fileName;
    QString m_operation;
    QString m_reason;
};
