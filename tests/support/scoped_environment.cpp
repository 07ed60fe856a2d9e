/*
 * Set notes a variable's value before its first change, with nullopt for one that did not exist,
 * and Restore puts these back and forgets them, so a later Set notes afresh.
 */
#include "support/scoped_environment.h"

#include <cstdlib>

void ScopedEnvironment::Set(const std::string& name, const std::optional<std::string>& value)
{
    if (!m_saved.count(name)) {
        const char* old = std::getenv(name.c_str());
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

void ScopedEnvironment::Restore()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    m_saved.clear();
}
