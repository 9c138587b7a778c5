#pragma once

// The server's JSON type is made once, in the library (ordered_json_instance.cpp): the server's sources
// and the tests that include its headers compile none of its members themselves.
#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
