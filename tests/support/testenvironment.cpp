/*
 * Applies the NAME=value lines of a file fixed at build time to this process's environment,
 * stopping only if it cannot be opened.
 */
#include "testenvironment.h"

#include <cstdio>

#include <QFile>

namespace testsupport {

bool isolateServices()
{
    QFile file(QStringLiteral(QMLTEST_ENVIRONMENT_FILE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: %s\n", QMLTEST_ENVIRONMENT_FILE, qPrintable(file.errorString()));
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype equals = line.indexOf('=');
        // Blank lines go too: indexOf gives -1 there, and 0 means an empty name.
        if (line.startsWith('#') || equals <= 0)
            continue;
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        // "A=" removes A even if inherited; "A=b=c" sets it to "b=c".
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    return true;
}

} // namespace testsupport
