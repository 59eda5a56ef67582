#pragma once
// Temporary stand-in until the credits strip lands.
#include <QStringList>
inline QStringList defaultCreditsLines() { return {}; }
