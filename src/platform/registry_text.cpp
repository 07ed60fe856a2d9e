#include "platform/registry_text.h"

#include "platform/text.h"

#include <unordered_map>

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
// Hex data lines are continued with a backslash before they grow past this.
constexpr size_t kHexLineWidth = 77;

bool HasLineEnd(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = ToLowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A number of 1 to maxDigits hex digits, the whole text.
std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

// ---- Reading -------------------------------------------------------------

// Reads a store file line by line; a line is the text before LF, without a CR
// before it. The end of the text after a final LF is not a line of its own.
class CLineReader {
public:
    explicit CLineReader(std::string_view text)
        : m_rest(text) {}

    bool Next(std::string_view& line)
    {
        if (m_bDone || (m_rest.empty() && m_nLine > 0))
            return false;
        size_t end = m_rest.find('\n');
        line = m_rest.substr(0, end);
        if (end == std::string_view::npos)
            m_bDone = true;
        else
            m_rest.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++m_nLine;
        return true;
    }

    size_t Line() const { return m_nLine; }

private:
    std::string_view m_rest;
    size_t m_nLine { 0 };
    bool m_bDone { false };
};

// Takes a quoted text ("..." with \\ and \" as its only escapes) off the front
// of the input. False when it is not closed or has another escape.
bool TakeQuoted(std::string_view& input, std::string& text)
{
    if (input.empty() || input.front() != '"')
        return false;
    for (size_t i = 1; i < input.size(); ++i) {
        char c = input[i];
        if (c == '"') {
            input.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 == input.size() || (input[i + 1] != '\\' && input[i + 1] != '"'))
                return false;
            c = input[++i];
        }
        text += c;
    }
    return false;
}

// Comma-separated hex bytes ("01,a0,ff"); the empty text is no bytes.
bool ParseHexBytes(std::string_view list, std::string& bytes)
{
    list = TrimBlanks(list);
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::optional<uint32_t> byte = ParseHexNumber(TrimBlanks(list.substr(0, comma)), 2);
        if (!byte)
            return false;
        bytes += static_cast<char>(*byte);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
        if (TrimBlanks(list).empty())
            return false;
    }
    return true;
}

// Reads the sections and values of a text into keys, merging what belongs to
// one key as it goes.
class CRegistryParser {
public:
    explicit CRegistryParser(std::string_view text)
        : m_lines(text) {}

    bool Run(CRegistryParseError& error);
    CRegistryKeys TakeKeys() { return std::move(m_result); }

private:
    bool Fail(const char* reason, CRegistryParseError& error)
    {
        error.nLine = m_lines.Line();
        error.strReason = reason;
        return false;
    }
    void StartKey(std::string_view path);
    void AddValue(CRegistryValue&& value);
    bool ParseData(std::string_view data, CRegistryValue& value, CRegistryParseError& error);
    bool ParseHexData(std::string_view data, CRegistryValue& value, CRegistryParseError& error);

    CLineReader m_lines;
    CRegistryKeys m_result;
    // The position of each value in its key by key and name in lower case (a
    // path holds no line end, so "\n" separates them): like a key, a value
    // of a name seen before is found without a search, which keeps the parse
    // linear.
    std::unordered_map<std::string, size_t> m_valueIndex;
    size_t m_nKey { 0 };
    std::string m_strKeyPrefix;
};

void CRegistryParser::StartKey(std::string_view path)
{
    std::string lower = ToLower(path);
    std::vector<CRegistryKey>& keys = m_result.keys;
    auto [it, added] = m_result.positions.emplace(lower, keys.size());
    if (added)
        keys.push_back(CRegistryKey { std::string(path), {} });
    m_nKey = it->second;
    m_strKeyPrefix = std::move(lower);
    m_strKeyPrefix += '\n';
}

void CRegistryParser::AddValue(CRegistryValue&& value)
{
    CRegistryKey& key = m_result.keys[m_nKey];
    auto [it, added] = m_valueIndex.emplace(m_strKeyPrefix + ToLower(value.strName), key.values.size());
    if (!added) {
        CRegistryValue& existing = key.values[it->second];
        existing.nType = value.nType;
        existing.strData = std::move(value.strData);
        return;
    }
    key.values.push_back(std::move(value));
}

bool CRegistryParser::Run(CRegistryParseError& error)
{
    std::string_view line;
    if (!m_lines.Next(line) || line != kHeader)
        return Fail("the first line is not REGEDIT4", error);
    bool inKey = false;
    while (m_lines.Next(line)) {
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']' || line[1] == '-')
                return Fail("a key line is not of the form [path]", error);
            StartKey(line.substr(1, line.size() - 2));
            inKey = true;
            continue;
        }
        if (!inKey)
            return Fail("a value comes before the first key", error);
        CRegistryValue value;
        if (line.front() == '@')
            line.remove_prefix(1);
        else if (!TakeQuoted(line, value.strName))
            return Fail("a value name is not a quoted text or @", error);
        line = TrimBlanks(line);
        if (line.empty() || line.front() != '=')
            return Fail("a value name is not followed by =", error);
        if (!ParseData(TrimBlanks(line.substr(1)), value, error))
            return false;
        AddValue(std::move(value));
    }
    return true;
}

bool CRegistryParser::ParseData(std::string_view data, CRegistryValue& value, CRegistryParseError& error)
{
    if (!data.empty() && data.front() == '"') {
        value.nType = REG_SZ;
        if (!TakeQuoted(data, value.strData) || !TrimBlanks(data).empty())
            return Fail("a text value is not closed or has a bad escape", error);
        value.strData += '\0';
        return true;
    }
    if (StartsWith(data, "dword:")) {
        std::optional<uint32_t> number = ParseHexNumber(data.substr(6), 8);
        if (!number)
            return Fail("a dword value is not 1 to 8 hex digits", error);
        value.nType = REG_DWORD;
        for (int shift = 0; shift < 32; shift += 8)
            value.strData += static_cast<char>(*number >> shift & 0xFF);
        return true;
    }
    if (StartsWith(data, "hex"))
        return ParseHexData(data.substr(3), value, error);
    return Fail("a value is neither text, dword nor hex", error);
}

// "hex:..." or "hex(N):...", where the list may go on over lines that end in
// a backslash.
bool CRegistryParser::ParseHexData(std::string_view data, CRegistryValue& value, CRegistryParseError& error)
{
    value.nType = REG_BINARY;
    if (!data.empty() && data.front() == '(') {
        size_t close = data.find(')');
        std::optional<uint32_t> type = close == std::string_view::npos ? std::nullopt : ParseHexNumber(data.substr(1, close - 1), 8);
        if (!type)
            return Fail("the type of a hex value is not a hex number", error);
        value.nType = *type;
        data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':')
        return Fail("a hex value has no colon", error);
    std::string list(TrimBlanks(data.substr(1)));
    while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        std::string_view next;
        if (!m_lines.Next(next))
            return Fail("a hex value is continued past the end of the file", error);
        list.append(TrimBlanks(next));
    }
    if (!ParseHexBytes(list, value.strData))
        return Fail("a hex value has a bad byte", error);
    return true;
}

// ---- Writing -------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

// A REG_SZ can be written as a quoted text when its bytes are exactly a text
// without line ends and one terminating zero; any other bytes go out as
// hex(1) so that they come back unchanged.
bool IsPlainText(const CRegistryValue& value)
{
    std::string_view data(value.strData);
    return value.nType == REG_SZ && !data.empty() && data.find('\0') == data.size() - 1 && !HasLineEnd(data);
}

void AppendHex(std::string& out, std::string_view bytes, size_t column)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ',';
            ++column;
            if (column + 3 > kHexLineWidth) {
                out += "\\\n  ";
                column = 2;
            }
        }
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
        column += 2;
    }
}

void AppendValue(std::string& out, const CRegistryValue& value)
{
    size_t lineStart = out.size();
    if (value.strName.empty())
        out += '@';
    else
        AppendQuoted(out, value.strName);
    out += '=';
    const std::string& data = value.strData;
    if (IsPlainText(value)) {
        AppendQuoted(out, std::string_view(data).substr(0, data.size() - 1));
    } else if (value.nType == REG_DWORD && data.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = number << 8 | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
        out += FormatString("dword:%08x", number);
    } else {
        out += value.nType == REG_BINARY ? std::string("hex:") : FormatString("hex(%x):", value.nType);
        AppendHex(out, data, out.size() - lineStart);
    }
    out += '\n';
}

} // namespace

std::optional<CRegistryKeys> ParseRegistryText(std::string_view text, CRegistryParseError& error)
{
    if (text.empty())
        return CRegistryKeys();
    CRegistryParser parser(text);
    if (!parser.Run(error))
        return std::nullopt;
    return parser.TakeKeys();
}

std::string FormatRegistryText(const std::vector<CRegistryKey>& keys)
{
    std::string out(kHeader);
    out += '\n';
    for (const CRegistryKey& key : keys) {
        out += "\n[";
        out += key.strPath;
        out += "]\n";
        for (const CRegistryValue& value : key.values)
            AppendValue(out, value);
    }
    return out;
}
