#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Points $XDG_CONFIG_HOME at a directory of the test run's own.
void isolateSettingsDir();

// A fresh temporary directory per test, removed afterwards.
class TempDir
{
public:
    TempDir();
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString &name) const { return path() + name; }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
