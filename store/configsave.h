#pragma once

#include "store/globals.h"

#include <QString>

// The save step on acceptance of the configuration dialog: the data file from
// the table, then HoldConfig and QuarnPath from the dialog, then both keys of the
// settings file. A failed data file write stops it before the settings change.
void SaveConfiguration(const QString &dataPath, const QString &settingsPath, const TEventArray &table,
                       bool holdOption, const QString &quarnPathText);
