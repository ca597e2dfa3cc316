#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Every JSON the till reads or writes goes through nlohmann's ordered_json: it keeps key order,
// writes 2.0 as 2.0 and tells 2 from 2.0 when reading.
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStdString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// Compact text with non-ASCII kept as UTF-8; invalid UTF-8 is replaced rather than thrown on.
inline QString dumpCompact(const Json &value)
{
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Parses a body; nullopt when it is not JSON at all.
inline std::optional<Json> parseJson(const QByteArray &body)
{
    Json value = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}
