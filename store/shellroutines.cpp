// ExecuteFile and FindWindowFromInstance: thin, over the platform's desktop.
#include "store/globals.h"

#include "platform/desktop.h"

uint16_t ExecuteFile(const QString &FileName, const QString &Params, const QString &DefaultDir,
                     int16_t ShowCmd, QWidget * /*Owner*/)
{
    // Texts are passed whole; the original's 80-byte buffers cut them at 79.
    return platform::desktop().shellExecute(FileName, Params, DefaultDir, ShowCmd);
}

uint64_t FindWindowFromInstance(uint16_t hInst)
{
    return platform::desktop().findWindowFromInstance(hInst);
}
