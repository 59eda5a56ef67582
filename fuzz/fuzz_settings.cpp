// The settings file reader and writer, on any text.
#include "store/globals.h"
#include "store/profile.h"
#include "store/settingsfile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    ExePath = QStringLiteral("/opt/qmlaunch/");
    SettingsFile::loadFromText(text);
    if (HoldConfig > 1 || QuarnPath.size() > TextCapacity)
        __builtin_trap();

    // Writing our two keys keeps them readable, whatever else the file holds.
    Profile ini;
    ini.parse(text);
    ini.setValue("Options", "HoldConfig", "1");
    ini.setValue("Quillmoor", "QuarnPath", "C:\\QUARN");
    Profile again;
    again.parse(ini.serialise());
    if (again.value("options", "holdconfig") != QByteArray("1")
        || again.value("QUILLMOOR", "quarnpath") != QByteArray("C:\\QUARN"))
        __builtin_trap();
    return 0;
}
