#include "text_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ssi {
namespace {

bool IsVarChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The conversions strftime defines; anything else after "%" is undefined
// behaviour in C and is escaped before the call.
constexpr std::string_view kTimeConversions = "aAbBcCdDeFgGhHIjklmMnprRsStTuUVwWxXyYzZ%+";

// Doubles a "%" that starts no listed conversion: "%Q" becomes "%%Q", which strftime prints as
// "%Q", and a lone "%" at the end becomes "%%".
std::string SanitizeTimeFormat(std::string_view format)
{
    std::string strSafe;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            strSafe += c;
            continue;
        }
        size_t j = i + 1;
        if (j < format.size() && (format[j] == 'E' || format[j] == 'O'))
            ++j;
        if (j < format.size() && kTimeConversions.find(format[j]) != std::string_view::npos) {
            strSafe.append(format.substr(i, j - i + 1));
            // Skips the whole conversion, so the second "%" of "%%" is not taken for the start of
            // another one.
            i = j;
        } else {
            strSafe += "%%";
        }
    }
    return strSafe;
}

} // namespace

std::optional<std::string> SubstituteVariables(std::string_view text, const LookupFn& lookup, size_t nMaxBytes)
{
    std::string strOut;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '$') {
            strOut += '$';
            ++i;
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            // As mod_include reads them: "${}" is text, and a "${" that is
            // never closed ends the value there.
            size_t nClose = text.find('}', i + 2);
            if (nClose == std::string_view::npos)
                return strOut;
            if (nClose == i + 2)
                strOut += "${}";
            else
                strOut += lookup(text.substr(i + 2, nClose - i - 2)).value_or("");
            i = nClose;
        } else if (c == '$' && i + 1 < text.size() && IsVarChar(text[i + 1])) {
            size_t nEnd = i + 1;
            while (nEnd < text.size() && IsVarChar(text[nEnd]))
                ++nEnd;
            strOut += lookup(text.substr(i + 1, nEnd - i - 1)).value_or("");
            i = nEnd - 1;
        } else {
            strOut += c;
        }
        if (strOut.size() > nMaxBytes)
            return std::nullopt;
    }
    return strOut;
}

std::string UrlEncode(std::string_view text)
{
    // The bytes a URL path may hold as they are; everything else (space, the
    // delimiters " # % < > ? [ \ ] ^ ` { | }, control and non-ASCII bytes)
    // becomes %xx, in lower case as mod_include writes it.
    static constexpr std::string_view kKept = "!$&'()*+,-./:;=@_~";
    static const char kHex[] = "0123456789abcdef";
    std::string strOut;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 128 && std::isalnum(u)) || kKept.find(c) != std::string_view::npos) {
            strOut += c;
        } else {
            strOut += '%';
            strOut += kHex[u >> 4];
            strOut += kHex[u & 15];
        }
    }
    return strOut;
}

std::string Base64Encode(std::string_view text)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string strOut;
    for (size_t i = 0; i < text.size(); i += 3) {
        uint32_t nBits = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 16;
        if (i + 1 < text.size())
            nBits |= static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8;
        if (i + 2 < text.size())
            nBits |= static_cast<unsigned char>(text[i + 2]);
        strOut += kDigits[(nBits >> 18) & 63];
        strOut += kDigits[(nBits >> 12) & 63];
        strOut += i + 1 < text.size() ? kDigits[(nBits >> 6) & 63] : '=';
        strOut += i + 2 < text.size() ? kDigits[nBits & 63] : '=';
    }
    return strOut;
}

std::string FormatSizeAbbrev(uint64_t nBytes)
{
    // Four characters, as mod_include shows sizes: "  0 " to "972 ", then
    // "1.0K" to "9.9K" with one decimal, then " 10K" to "972K", and so on
    // through M, G, T, P and E.
    constexpr std::string_view kUnits = "KMGTPE";
    char buffer[16];
    if (nBytes < 973) {
        std::snprintf(buffer, sizeof buffer, "%3d ", static_cast<int>(nBytes));
        return buffer;
    }
    size_t nUnit = 0;
    while (true) {
        uint64_t nRemain = nBytes & 1023;
        nBytes >>= 10;
        if (nBytes >= 973 && nUnit + 1 < kUnits.size()) {
            ++nUnit;
            continue;
        }
        if (nBytes < 9 || (nBytes == 9 && nRemain < 973)) {
            uint64_t nTenth = (nRemain * 5 + 256) / 512;
            if (nTenth >= 10) {
                ++nBytes;
                nTenth = 0;
            }
            std::snprintf(buffer, sizeof buffer, "%d.%d%c", static_cast<int>(nBytes), static_cast<int>(nTenth),
                kUnits[nUnit]);
            return buffer;
        }
        if (nRemain >= 512)
            ++nBytes;
        std::snprintf(buffer, sizeof buffer, "%3d%c", static_cast<int>(nBytes), kUnits[nUnit]);
        return buffer;
    }
}

std::string FormatSizeBytes(uint64_t nBytes)
{
    std::string strDigits = std::to_string(nBytes);
    std::string strOut;
    for (size_t i = 0; i < strDigits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: "1234567" gets one with six
        // left and one with three left.
        if (i > 0 && (strDigits.size() - i) % 3 == 0)
            strOut += ',';
        strOut += strDigits[i];
    }
    return strOut;
}

std::string FormatTime(std::time_t time, std::string_view format, bool bUtc)
{
    std::tm tmParts {};
    if (bUtc ? gmtime_r(&time, &tmParts) == nullptr : localtime_r(&time, &tmParts) == nullptr)
        return {};
    std::string strFormat = SanitizeTimeFormat(format);
    // An empty format would make strftime return 0 at every buffer size, so it is answered before
    // the loop.
    if (strFormat.empty())
        return {};
    // strftime returns 0 both for "too small" and for an empty result, so
    // grow the buffer a few times and give up past a sane size.
    for (size_t nSize = 256; nSize <= 1024 * 1024; nSize *= 4) {
        std::vector<char> buffer(nSize);
        size_t nLen = std::strftime(buffer.data(), buffer.size(), strFormat.c_str(), &tmParts);
        if (nLen > 0)
            return std::string(buffer.data(), nLen);
    }
    return {};
}

} // namespace ssi
