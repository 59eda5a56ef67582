#pragma once

namespace platform {

// Lets a write to a pipe whose reader has gone fail with EPIPE instead of
// ending the launcher: standard error may be such a pipe (a log reader that
// quit). Launched programs still start with the default action.
void ignoreBrokenPipes();

} // namespace platform
