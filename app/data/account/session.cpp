/*
 * Holds a signed-in account's four optional texts and converts them to and from JSON. fromJson
 * rejects anything that is not an object, and any key holding a value that is neither text nor
 * null; a missing key leaves that field empty. toJson writes email, name and office as text or
 * null but never the token, so its output reads back without a token, and withToken sets one.
 */
#include "data/account/session.h"

#include "core/json.h"

Session::Session(std::optional<QString> email, std::optional<QString> name,
                 std::optional<QString> office, std::optional<QString> token)
    : m_email(std::move(email)), m_name(std::move(name)), m_office(std::move(office)),
      m_token(std::move(token))
{
}

Session Session::withToken(std::optional<QString> token) const
{
    // Works on a copy: only the token is replaced, and this session is left unchanged.
    Session copy = *this;
    copy.m_token = std::move(token);
    return copy;
}

namespace {

// false when the key holds something other than text or null.
bool readText(const Json &json, const char *key, std::optional<QString> &out)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = toQString(it->get<std::string>());
    return true;
}

Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(toStdString(*value)) : Json(nullptr);
}

} // namespace

std::optional<Session> Session::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    Session session;
    if (!readText(json, "email", session.m_email) || !readText(json, "name", session.m_name)
        || !readText(json, "office", session.m_office) || !readText(json, "token", session.m_token))
        return std::nullopt;
    return session;
}

Json Session::toJson() const
{
    Json json = Json::object();
    json["email"] = textOrNull(m_email);
    json["name"] = textOrNull(m_name);
    json["office"] = textOrNull(m_office);
    return json;
}
