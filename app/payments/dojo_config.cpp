/*
 * Converts the terminal's card settings to and from the JSON object kept in the preference, and
 * derives changed copies of them. Reading is tolerant field by field: a missing or null key keeps
 * the struct's default, but a key of the wrong type rejects the whole entry. toJson writes every
 * field except apiKey, so fromJson(toJson()) gives back the same settings with an empty key.
 */
#include "payments/dojo_config.h"

#include "core/json.h"

namespace {

// false when the key holds something other than a text or null.
bool readText(const Json &object, const char *key, QString &target)
{
    // Absent and null keys both return true and leave target untouched, so the field keeps its
    // default; only a present non-text value, such as {"terminalId": 5}, returns false.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    target = toQString(it->get<std::string>());
    return true;
}

} // namespace

bool DojoConfig::configured() const
{
    // Whitespace alone is not a key: "  " trims to empty and gives false.
    return !apiKey.trimmed().isEmpty();
}

// Each nullopt argument keeps the current field. For example, copyWith(std::nullopt, "T1") keeps
// the key and partner ids and replaces only terminalId. resellerId and sandbox always come from
// this object.
DojoConfig DojoConfig::copyWith(std::optional<QString> newApiKey,
                                std::optional<QString> newTerminalId,
                                std::optional<QString> newSoftwareHouseId) const
{
    DojoConfig copy = *this;
    if (newApiKey)
        copy.apiKey = std::move(*newApiKey);
    if (newTerminalId)
        copy.terminalId = std::move(*newTerminalId);
    if (newSoftwareHouseId)
        copy.softwareHouseId = std::move(*newSoftwareHouseId);
    return copy;
}

std::optional<DojoConfig> DojoConfig::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    DojoConfig config;
    if (!readText(value, "apiKey", config.apiKey) || !readText(value, "terminalId", config.terminalId)
        || !readText(value, "softwareHouseId", config.softwareHouseId)
        || !readText(value, "resellerId", config.resellerId))
        return std::nullopt;
    // sandbox is read the same way as the text fields: absent or null keeps the default of true,
    // and a non-boolean such as "yes" rejects the entry.
    const auto sandbox = value.find("sandbox");
    if (sandbox != value.end() && !sandbox->is_null()) {
        if (!sandbox->is_boolean())
            return std::nullopt;
        config.sandbox = sandbox->get<bool>();
    }
    return config;
}

Json DojoConfig::toJson() const
{
    Json object = Json::object();
    object["terminalId"] = toStdString(terminalId);
    object["softwareHouseId"] = toStdString(softwareHouseId);
    object["resellerId"] = toStdString(resellerId);
    object["sandbox"] = sandbox;
    return object;
}
