#pragma once

#include "store/datafile.h"
#include "store/globals.h"

#include <QString>

// The save step on acceptance of the configuration dialog: the data file from
// the table, then HoldConfig, ResumeByClock and QuarnPath from the dialog, then
// their keys in the settings file. A failed data file write stops it before the settings change.
// The result says what of the old data file was dropped (DataFile::save).
DataFile::SaveResult SaveConfiguration(const QString &dataPath, const QString &settingsPath, const TEventArray &table,
                       bool holdOption, bool resumeOption, const QString &quarnPathText);
