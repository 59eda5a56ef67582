/*
 * Stores an accepted configuration, relying on the data file save to throw on failure.
 */
#include "configsave.h"

#include "store/datafile.h"
#include "store/settingsfile.h"

DataFile::SaveResult SaveConfiguration(const QString &dataPath, const QString &settingsPath, const TEventArray &table,
                       bool holdOption, bool resumeOption, const QString &quarnPathText)
{
    const DataFile::SaveResult saved = DataFile::save(dataPath, table);
    HoldConfig = holdOption ? 1 : 0;
    ResumeByClock = resumeOption ? 1 : 0;
    // Cut before the write, so that memory and the settings file get the same text.
    QuarnPath = quarnPathText.left(TextCapacity);
    SettingsFile::write(settingsPath, holdOption, resumeOption, QuarnPath);
    return saved;
}
