#pragma once
#include <cfenv>
#include <cmath>
#include <cstdint>

// Numeric rules shared by every subsystem, so the same rounding is used everywhere.
namespace platform {

// Rounds halves to even (banker's rounding), whatever rounding mode is current.
inline int64_t RoundHalfEven(double value) {
    const double floorValue = std::floor(value);
    const double diff = value - floorValue;
    int64_t result = static_cast<int64_t>(floorValue);
    if (diff > 0.5 || (diff == 0.5 && (result % 2 != 0))) ++result;
    return result;
}

// a * b / c with a 64-bit product, rounded to nearest with halves away from zero; -1 when c is 0.
inline int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const uint64_t absProduct =
        product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
    const uint64_t absDivisor =
        c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    uint64_t quotient = absProduct / absDivisor;
    if ((absProduct % absDivisor) * 2 >= absDivisor) ++quotient;
    if (quotient > INT32_MAX) return -1;
    return negative ? -static_cast<int32_t>(quotient) : static_cast<int32_t>(quotient);
}

} // namespace platform
