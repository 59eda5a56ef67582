#include "mathutil.h"

#include <cmath>
#include <cstdlib>

namespace platform {

int32_t MulDiv(int32_t x, int32_t y, int32_t z)
{
    if (z == 0)
        return -1;
    const int64_t num = int64_t(x) * int64_t(y);
    const int64_t den = z;
    const bool negative = (num < 0) != (den < 0);
    const int64_t an = std::llabs(num);
    const int64_t ad = std::llabs(den);
    int64_t q = (an + ad / 2) / ad;
    // an/ad with an exact half: (2*an) == ad*(2k+1); the +ad/2 above already
    // rounds it up (away from zero) for even ad. For odd ad there is no half.
    return int32_t(negative ? -q : q);
}

int roundHalfEven(double value)
{
    // nearbyint uses the current rounding mode, which is to-nearest-even by default.
    return int(std::nearbyint(value));
}

} // namespace platform
