#pragma once

#include <QString>
#include <cstdint>
#include <sys/types.h>

namespace platform {

// Opens a document with the desktop's default application for its type (GIO,
// the same associations as xdg-mime). The application is spawned as our own
// child in a session of its own so that it can be followed like a program.
class DocumentOpener
{
public:
    struct Result
    {
        enum class Outcome {
            Started,               // pid is the application's process
            StartedWithoutProcess, // handed over by D-Bus activation
            NoApplication,         // nothing is associated with the type
            Failed,                // error holds the shell error
        };
        Outcome outcome = Outcome::Failed;
        pid_t pid = -1;
        uint16_t error = 0;
    };

    static Result open(const QString &path, const QString &workDir);
    // Whether open() would find an application for the file.
    static bool hasApplication(const QString &path);
};

} // namespace platform
