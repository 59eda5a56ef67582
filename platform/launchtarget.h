#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// What a launch of a file name means here: a program to start directly, a
// document for its default application, or a shell error found before any
// process is started.
struct LaunchTarget
{
    enum class Kind { Program, Document, Failed };

    Kind kind = Kind::Failed;
    QString path;     // absolute
    QString workDir;  // absolute, empty for the launcher's own
    uint16_t error = 0;

    // A bare name is looked up on PATH first; any relative name is taken from
    // the working directory when one is given.
    static LaunchTarget resolve(const QString &file, const QString &workDir);
};

} // namespace platform
