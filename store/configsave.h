#pragma once

#include "store/globals.h"

#include <QString>

// The save step on acceptance of the configuration dialog: the data file from
// the table, then HoldConfig, ResumeByClock and QuarnPath from the dialog, then
// their keys in the settings file. A failed data file write stops it before the settings change.
void SaveConfiguration(const QString &dataPath, const QString &settingsPath, const TEventArray &table,
                       bool holdOption, bool resumeOption, const QString &quarnPathText);
