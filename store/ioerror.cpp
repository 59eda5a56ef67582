/*
 * Builds the whole message once, at construction, and keeps its three parts for separate reading.
 */
#include "ioerror.h"

namespace {
std::string compose(const QString &fileName, const QString &operation, const QString &reason)
{
    // All three are filled in by one arg call, so a "%1" inside a file name is left alone.
    return QStringLiteral("Cannot %1 \"%2\": %3").arg(operation, fileName, reason).toStdString();
}
} // namespace

EInOutError::EInOutError(const QString &fileName, const QString &operation, const QString &reason)
    : std::runtime_error(compose(fileName, operation, reason))
    , m_fileName(fileName)
    , m_operation(operation)
    , m_reason(reason)
{
}
