#include "cgi/cgi_environment.h"

#include <algorithm>
#include <cstdlib>

#include "site/request.h"
#include "platform/text.h"
#include "res/strings.h"

namespace {

bool EntryBefore(const std::string& a, const std::string& b)
{
    return CompareNoCase(a, b) < 0;
}

} // namespace

bool CCgiEnvironment::MakeEntry(std::string_view name, std::string_view value, std::string& entry)
{
    if (name.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos)
        return false;
    entry.reserve(name.size() + 1 + value.size());
    entry.append(name).append("=").append(value);
    m_nBytes += entry.size() + 1;
    return true;
}

void CCgiEnvironment::Add(std::string_view name, std::string_view value)
{
    std::string entry;
    if (!MakeEntry(name, value, entry))
        return;
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry, EntryBefore);
    m_entries.insert(at, std::move(entry));
}

void CCgiEnvironment::Append(std::string_view name, std::string_view value)
{
    std::string entry;
    if (MakeEntry(name, value, entry))
        m_entries.push_back(std::move(entry));
}

// A stable sort keeps equal entries in the order they came, as Add does. It
// orders pointers, which move for nothing, and each entry then moves once.
void CCgiEnvironment::Sort()
{
    std::vector<std::string*> order;
    order.reserve(m_entries.size());
    for (std::string& entry : m_entries)
        order.push_back(&entry);
    std::stable_sort(
        order.begin(), order.end(), [](const std::string* a, const std::string* b) { return EntryBefore(*a, *b); });
    std::vector<std::string> sorted;
    sorted.reserve(m_entries.capacity());
    for (std::string* entry : order)
        sorted.push_back(std::move(*entry));
    m_entries = std::move(sorted);
}

std::string CCgiEnvironment::MakeBlock() const
{
    std::string block;
    block.reserve(m_nBytes);
    for (const std::string& entry : m_entries) {
        block += entry;
        block += '\0';
    }
    // The entries fill all but two bytes of the count, so this appends the two closing NULs.
    block.resize(m_nBytes, '\0');
    return block;
}

std::string HeaderToEnvName(std::string_view headerName)
{
    std::string name = "HTTP_" + ToUpper(headerName);
    std::replace(name.begin() + 5, name.end(), '-', '_');
    return name;
}

bool IsPassedHeader(std::string_view headerName)
{
    if (headerName.empty() || EqualsNoCase(headerName, "proxy"))
        return false;
    // Plain ASCII ranges, so the locale has no say and bytes above 127 are refused.
    return std::all_of(headerName.begin(), headerName.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

namespace {

std::string ServerVariable(const char* name)
{
    // An unset variable becomes empty text, so the program sees "TEMP=" rather than no entry.
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

CCgiEnvironment BuildCgiEnvironment(const CRequest& request, const CCgiServerFacts& server)
{
    CCgiEnvironment env;
    env.Reserve(24 + request.m_mapHeaders.size());
    for (const char* name : { "PATH", "WINDIR", "COMSPEC", "TEMP", "TMP" })
        env.Append(name, ServerVariable(name));
    env.Append("DOCUMENT_ROOT", server.strRootDir);

    // The Perl folder's libraries first, then the server's own; Perl skips the
    // empty element that the trailing ":" leaves when the server has none.
    const std::string& perl = server.strPerlDir;
    env.Append("PERL5LIB", perl + "/lib:" + perl + "/lib/site:" + perl + "/site/lib:" + ServerVariable("PERL5LIB"));

    env.Append("SERVER_SOFTWARE", res::LoadString(IDS_SERVER_SOFTWARE));
    env.Append("SERVER_NAME", server.strServerName);
    env.Append("GATEWAY_INTERFACE", "CGI/1.1");
    env.Append("SERVER_PROTOCOL", "HTTP/1.0");
    env.Append("SERVER_PORT", std::to_string(server.nPort));
    env.Append("REQUEST_METHOD", request.m_strMethod);
    env.Append("SCRIPT_NAME", request.m_strUrl);
    env.Append("QUERY_STRING", request.m_strQuery);
    env.Append("REMOTE_ADDR", request.m_strPeerAddr);
    if (request.m_nContentLength > 0) {
        env.Append("CONTENT_LENGTH", request.GetHeaderValue("Content-Length"));
        env.Append("CONTENT_TYPE", request.GetHeaderValue("Content-Type"));
    }
    if (!request.m_strPathInfo.empty()) {
        env.Append("PATH_INFO", request.m_strPathInfo);
        env.Append("PATH_TRANSLATED", request.m_strPathTranslated);
    }
    for (const auto& [name, value] : request.m_mapHeaders)
        if (IsPassedHeader(name))
            env.Append(HeaderToEnvName(name), value);
    env.Sort();
    return env;
}
