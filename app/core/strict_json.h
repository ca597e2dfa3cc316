#pragma once

#include "core/errors.h"
#include "core/json.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

// Reading rules for back-office records whose whole-number keys must hold JSON integers: a real
// (2.0) or a text there makes the whole answer unreadable. A missing key or null gives the
// default.
namespace strict_json {

[[noreturn]] inline void unreadable()
{
    throw PlainError(QStringLiteral("The server's answer could not be read."));
}

// The value under key; nullptr when it is missing or null.
inline const Json *present(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

inline qint64 integer(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            unreadable();
        return static_cast<qint64>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    unreadable();
}

inline qint64 integer(const Json &object, const char *key, qint64 fallback)
{
    const Json *value = present(object, key);
    return value ? integer(*value) : fallback;
}

// The text under key; nullopt when it is missing or null. Any other type calls refuse(key),
// which throws the reader's own failure.
template<typename Refuse>
std::optional<QString> optionalText(const Json &object, const char *key, Refuse &&refuse)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string()) {
        refuse(key);
        unreadable();
    }
    return toQString(value->get_ref<const std::string &>());
}

inline std::optional<QString> optionalText(const Json &object, const char *key)
{
    return optionalText(object, key, [](const char *) { unreadable(); });
}

} // namespace strict_json
