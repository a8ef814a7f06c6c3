/*
 * Translates between engines, their report names and their page titles through a single table.
 */
#include "engines.h"

namespace standin {

namespace {

struct EngineNames {
    Engine engine;
    std::string_view name;
    std::string_view title;
};

// Rows must keep the order of Engine, whose values index this table: baidu is 1 and so comes
// second.
constexpr EngineNames kEngines[] = {
    {Engine::google, "google", "Google"},
    {Engine::baidu, "baidu", "Baidu"},
};

const EngineNames& namesOf(Engine engine)
{
    return kEngines[std::size_t(engine)];
}

} // namespace

std::string_view engineName(Engine engine)
{
    return namesOf(engine).name;
}

std::string_view engineTitle(Engine engine)
{
    return namesOf(engine).title;
}

std::optional<Engine> engineNamed(std::string_view name)
{
    for (const EngineNames& names : kEngines)
        if (names.name == name)
            return names.engine;
    return std::nullopt;
}

} // namespace standin
