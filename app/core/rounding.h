#pragma once

#include <QString>
#include <QtGlobal>
#include <cmath>
#include <optional>

// Guarded conversions from real numbers to pence. Amounts beyond 2^53 pence lose whole pence in a
// double, so they are refused, as are NaN and infinities, instead of rounding them (undefined
// behaviour in C++).
namespace rounding {

inline constexpr double kMaxSafeMinor = 9007199254740992.0; // 2^53

inline bool isSafe(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxSafeMinor;
}

// Half away from zero, or nullopt when the value cannot be held safely.
inline std::optional<qint64> roundHalfAway(double value)
{
    if (!isSafe(value))
        return std::nullopt;
    return static_cast<qint64>(std::llround(value));
}

// A typed number: the trimmed text in the C form ("1.5", no group separators), finite; nullopt
// for anything else.
inline std::optional<double> finiteDecimal(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// std::clamp is undefined when hi < lo; here an empty range gives lo (for a 0..gross cap with a
// negative gross, 0).
inline qint64 clampRange(qint64 value, qint64 lo, qint64 hi)
{
    if (hi < lo)
        return lo;
    return value < lo ? lo : (value > hi ? hi : value);
}

} // namespace rounding
