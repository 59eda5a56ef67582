#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Points HOME and every XDG folder of a user's at folders of the test run's
// own: no test reads or writes the user's settings, history or schedule.
void isolateUserFolders();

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
