#pragma once

#include "core/errors.h"
#include "core/json.h"
#include "core/rounding.h"
#include "core/strict_json.h"

#include <QString>
#include <cmath>
#include <optional>

// Key rules shared by the commerce records: a missing key or null gives the default, numbers are
// truncated to integers, and a value of the wrong JSON type makes the whole answer unreadable.
namespace commerce_json {

using strict_json::unreadable;

inline const Json *field(const Json &object, const char *key)
{
    return strict_json::present(object, key);
}

// A number truncated to an integer; one that cannot be held exactly is refused like a wrong type.
inline qint64 toInteger(const Json &value)
{
    if (value.is_number_float()) {
        const std::optional<qint64> whole = rounding::roundHalfAway(std::trunc(value.get<double>()));
        if (!whole)
            unreadable();
        return *whole;
    }
    return strict_json::integer(value);
}

inline qint64 integer(const Json &object, const char *key, qint64 fallback)
{
    const Json *value = field(object, key);
    return value ? toInteger(*value) : fallback;
}

inline std::optional<QString> optionalString(const Json &object, const char *key)
{
    return strict_json::optionalText(object, key);
}

inline QString string(const Json &object, const char *key, const QString &fallback)
{
    return optionalString(object, key).value_or(fallback);
}

// A settings flag: the number 1, true or the text "1"; anything else is false, whatever its type.
inline bool flag(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return *value == 1;
    return value->is_string() && value->get_ref<const std::string &>() == "1";
}

inline void requireObject(const Json &value)
{
    if (!value.is_object())
        unreadable();
}

} // namespace commerce_json
