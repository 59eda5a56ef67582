#pragma once

#include <QStringList>

// Registers every group of compiled-in pictures and fonts. Call once, before
// the first window is made. Returns the groups that hold none of their files
// (empty when all is well), so a missing picture is a clear error at start.
QStringList initResources();
