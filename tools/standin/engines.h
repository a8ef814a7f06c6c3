#pragma once

#include <optional>
#include <string_view>

namespace standin {

enum class Engine { google, baidu };

// The name a rank report gives the engine, and the one a page shows.
std::string_view engineName(Engine engine);
std::string_view engineTitle(Engine engine);

// The engine of a report's name, compared byte for byte.
std::optional<Engine> engineNamed(std::string_view name);

} // namespace standin
