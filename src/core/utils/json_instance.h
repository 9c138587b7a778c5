#pragma once

// The JSON type is made once, in the library (json_instance.cpp): a source that includes this header
// (every source compiled with the precompiled header does) compiles none of its members itself.
#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
