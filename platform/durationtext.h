#pragma once

#include <QString>
#include <chrono>

namespace platform {

// A span of time in words for the operator, to the precision that matters at
// its size: "0.4 s", "12 s", "2 min 5 s", "3 h 4 min", "2 d 3 h".
QString durationText(std::chrono::milliseconds span);

} // namespace platform
