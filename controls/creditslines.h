#pragma once

#include <QStringList>

// The lines the main window's credits strip scrolls: the program and its
// maker, an empty line between entries.
QStringList defaultCreditsLines();
