#pragma once

#include <QString>

namespace platform {

// Syncs the folder that holds `path`, so that a file just renamed or created
// there survives a power cut. False, with errno set, when the folder cannot be
// opened or the sync fails; a file system that cannot sync a folder at all
// counts as done.
bool syncFolderOf(const QString &path);

} // namespace platform
