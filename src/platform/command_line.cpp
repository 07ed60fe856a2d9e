#include "platform/command_line.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Handles a run of backslashes starting at pos and returns the position after
// what it consumed. A run that is not followed by a quote is kept as it is; one
// that is followed by a quote is halved, and an odd run also takes the quote as
// a literal character.
size_t TakeBackslashes(std::string_view text, size_t pos, std::string& word)
{
    size_t count = 0;
    while (pos + count < text.size() && text[pos + count] == '\\')
        ++count;
    size_t after = pos + count;
    if (after >= text.size() || text[after] != '"') {
        word.append(count, '\\');
        return after;
    }
    word.append(count / 2, '\\');
    if (count % 2 == 1) {
        word += '"';
        return after + 1;
    }
    return after; // The quote itself is handled by the caller.
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view text)
{
    std::vector<std::string> words;
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        if (pos >= text.size())
            return words;

        std::string word;
        bool bInQuotes = false;
        while (pos < text.size() && (bInQuotes || !IsBlank(text[pos]))) {
            char c = text[pos];
            if (c == '\\') {
                pos = TakeBackslashes(text, pos, word);
            } else if (c == '"') {
                if (bInQuotes && pos + 1 < text.size() && text[pos + 1] == '"') {
                    word += '"';
                    pos += 2;
                } else {
                    bInQuotes = !bInQuotes;
                    ++pos;
                }
            } else {
                word += c;
                ++pos;
            }
        }
        words.push_back(std::move(word));
    }
}
