#pragma once

#include "core/json_fwd.h"

#include <QString>
#include <optional>

// Who is signed in on this terminal. The empty session means nobody.
class Session
{
public:
    Session() = default;
    Session(std::optional<QString> email, std::optional<QString> name, std::optional<QString> office,
            std::optional<QString> token);

    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &name() const { return m_name; }
    // The venue's identity in every back-office call.
    const std::optional<QString> &office() const { return m_office; }
    // The bearer credential; never stored with the rest of the session.
    const std::optional<QString> &token() const { return m_token; }

    bool isEmpty() const { return !m_email && !m_name && !m_office && !m_token; }
    bool isSignedIn() const { return m_token.has_value() && m_office.has_value(); }

    Session withToken(std::optional<QString> token) const;

    // Every key optional; nullopt when the value is not an object or a key present holds
    // anything but text or null. "token" is read too, for entries from before tokens moved
    // to the protected store.
    static std::optional<Session> fromJson(const Json &json);
    // {"email", "name", "office"} in this order, absent fields as null; never the token.
    Json toJson() const;

    bool operator==(const Session &other) const = default;

private:
    std::optional<QString> m_email;
    std::optional<QString> m_name;
    std::optional<QString> m_office;
    std::optional<QString> m_token;
};
