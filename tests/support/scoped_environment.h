#pragma once
// Environment variables set or removed for a test and put back as they were
// when it ends, so that one test's HOME or registry store never leaks into the
// next.

#include <map>
#include <optional>
#include <string>

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() { Restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets the variable, or removes it for std::nullopt; the value it had
    // before the first change is what Restore puts back.
    void Set(const std::string& name, const std::optional<std::string>& value);
    void Unset(const std::string& name) { Set(name, std::nullopt); }
    void Restore();

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};
