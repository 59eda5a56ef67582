#pragma once

#include <QStringList>

// qmlaunch --history [N] [--since DATE] [--until DATE] [--event TEXT]
// [--outcome CLASS] [--follow] [--json], given what follows --history: 0, 1
// when the history cannot be read, 2 for bad usage. With --follow it runs
// until it is ended.
int printHistory(const QStringList &arguments);
