/*
 * Builds a card machine record from one item of the provider's terminal list. A field that is
 * absent or not text reads as empty.
 */
#include "payments/dojo_terminal.h"

#include "core/json.h"

namespace {

QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return toQString(it->get<std::string>());
}

} // namespace

std::optional<DojoTerminal> DojoTerminal::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    DojoTerminal terminal;
    terminal.id = textOf(value, "id");
    // An empty id rejects the whole item, while status and tid may stay empty.
    if (terminal.id.isEmpty())
        return std::nullopt;
    terminal.status = textOf(value, "status");
    const auto properties = value.find("properties");
    if (properties != value.end() && properties->is_object())
        terminal.tid = textOf(*properties, "tid");
    return terminal;
}
