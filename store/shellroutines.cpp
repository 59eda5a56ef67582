// ExecuteFile: thin, over the platform's desktop.
#include "store/globals.h"

#include "platform/desktop.h"

uint16_t ExecuteFile(const QString &FileName, const QString &Params, const QString &DefaultDir,
                     int16_t ShowCmd, QObject * /*Owner*/)
{
    // Texts are passed whole, never cut to a buffer's size.
    return platform::desktop().shellExecute(FileName, Params, DefaultDir, ShowCmd);
}
