// The printf formats of the string table against the types they are declared
// with: the compiler holds callers to the types, and this holds the texts.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <type_traits>
#include <vector>

#include "res/formats.h"

namespace {

// The conversions of a printf format in order, each as its length modifier
// and conversion letter ("s", "d", "ld"); "%%" is none. A conversion that
// takes a value of its own for width or precision ("%*d"), or that is cut
// off, comes out as "?", which no declared type matches.
std::vector<std::string> ConversionsOf(std::string_view text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < text.size() && text[j] == '%') {
            i = j;
            continue;
        }
        while (j < text.size() && std::string_view("-+ #0123456789.").find(text[j]) != std::string_view::npos)
            ++j;
        size_t start = j;
        while (j < text.size() && std::string_view("hlLqjzt").find(text[j]) != std::string_view::npos)
            ++j;
        if (j >= text.size() || text[j] == '*' || !std::isalpha(static_cast<unsigned char>(text[j]))) {
            out.push_back("?");
            break;
        }
        std::string conversion(text.substr(start, j - start + 1));
        out.push_back(conversion == "i" ? "d" : conversion);
        i = j;
    }
    return out;
}

template <typename T>
std::string ConversionFor()
{
    if constexpr (std::is_same_v<T, const char*>)
        return "s";
    else if constexpr (std::is_same_v<T, int>)
        return "d";
    else
        static_assert(!sizeof(T), "a declared type with no conversion here");
}

template <typename... Args>
std::vector<std::string> ConversionsFor(res::Format<Args...>)
{
    return { ConversionFor<Args>()... };
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : " ") + item;
    return out;
}

TEST(FormatTable, EveryDeclaredFormatHasExactlyTheConversionsOfItsTypes)
{
    std::apply(
        [](auto... format) {
            auto check = [](auto f) {
                std::string_view text = res::LoadString(f.id);
                ASSERT_FALSE(text.empty()) << "no text " << f.id;
                EXPECT_EQ(Joined(ConversionsOf(text)), Joined(ConversionsFor(f))) << "text " << f.id << ": " << text;
            };
            (check(format), ...);
        },
        res::kAllFormats);
}

TEST(FormatTable, ConversionsAreReadAsPrintfReadsThem)
{
    struct Row {
        const char* text;
        const char* conversions;
    } rows[] = {
        { "plain", "" },
        { "100%% sure", "" },
        { " %-15s %s <a href=\"%s\">%s%-1s</a>", "s s s s s" },
        { " %03d  \t", "d" },
        { "%i and %u", "d u" },
        { "%ld", "ld" },
        { "%*d", "?" },
        { "%.*s", "?" },
        { "cut off %", "?" },
        { "%-", "?" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(Joined(ConversionsOf(row.text)), row.conversions) << row.text;
}

// A call of FormatText with these values compiles.
// clang-format off
template <typename F, typename... V>
concept Formats = requires(F format, V... values) { res::FormatText(format, values...); };
// clang-format on

using PortFormat = decltype(res::kPortInUse);
using PathFormat = decltype(res::kRootNotAFolder);
static_assert(Formats<PortFormat, int>);
static_assert(Formats<PortFormat, short>, "a value that fits is taken");
static_assert(!Formats<PortFormat, long>, "narrowed");
static_assert(!Formats<PortFormat, unsigned>, "narrowed");
static_assert(!Formats<PortFormat, const char*>);
static_assert(!Formats<PortFormat>, "too few values");
static_assert(!Formats<PortFormat, int, int>, "too many values");
static_assert(Formats<PathFormat, char*>);
static_assert(!Formats<PathFormat, std::string>, "a text is passed as c_str()");
static_assert(!Formats<PathFormat, int>);

TEST(FormatTable, FormatTextFillsTheTableText)
{
    EXPECT_EQ(res::FormatText(res::kTitleWithPort, "Ostrelin", "example", 8080), "Ostrelin (http://example:8080)");
    EXPECT_EQ(res::FormatText(res::kLogLineStatus, 7), " 007  \t");
}

} // namespace
