#pragma once

#include <nlohmann/json_fwd.hpp>

// The JSON type of the till (see core/json.h) for headers that only declare readers and writers;
// the full header is parsed only where JSON is read or written.
using Json = nlohmann::ordered_json;
