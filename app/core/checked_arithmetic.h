#pragma once

#include <QtGlobal>
#include <optional>

// Sums, differences and products of 64-bit amounts. What the store and the server hand over can
// be anything a 64-bit integer holds, so a result that does not fit is none, never a wrapped
// figure. The forms taking `fail` call it instead of answering, and it must throw.
namespace checked {

inline std::optional<qint64> add(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

inline std::optional<qint64> subtract(qint64 a, qint64 b)
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return std::nullopt;
    return difference;
}

inline std::optional<qint64> multiply(qint64 a, qint64 b)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return std::nullopt;
    return product;
}

template<typename Fail> qint64 valueOr(const std::optional<qint64> &result, Fail &&fail)
{
    if (!result)
        fail();
    return result.value();
}

template<typename Fail> qint64 add(qint64 a, qint64 b, Fail &&fail)
{
    return valueOr(add(a, b), fail);
}

template<typename Fail> qint64 subtract(qint64 a, qint64 b, Fail &&fail)
{
    return valueOr(subtract(a, b), fail);
}

template<typename Fail> qint64 multiply(qint64 a, qint64 b, Fail &&fail)
{
    return valueOr(multiply(a, b), fail);
}

} // namespace checked
