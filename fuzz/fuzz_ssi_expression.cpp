// The include program's condition evaluator on any expression, with a few
// variables (one whose value looks like an operator): it answers or reports
// an error, within its guards on patterns.

#include <cstdint>
#include <map>
#include <string>

#include "expression.h"
#include "fuzz_check.h"
#include "text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::map<std::string, std::string, std::less<>> kVariables = {
        // clang-format off
        { "A", "abc" }, { "EMPTY", "" }, { "N", "10" }, { "OP", "x && (y" }, { "URI", "/docs/index.shtml" },
        // clang-format on
    };
    ssi::LookupFn lookup = [](std::string_view name) -> std::optional<std::string> {
        auto it = kVariables.find(name);
        return it == kVariables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    ssi::ExpandFn expand = [&](std::string_view raw) { return ssi::SubstituteVariables(raw, lookup, 4096); };

    std::string_view expr(reinterpret_cast<const char*>(data), size);
    ssi::CExprResult result = ssi::EvaluateExpression(expr, expand);
    if (!result.m_bOk)
        FUZZ_CHECK(!result.m_strError.empty());
    FUZZ_CHECK(result.m_captures.size() <= 10); // $0 to $9
    FUZZ_CHECK(result.m_bRegexUsed || result.m_captures.empty());
    return 0;
}
