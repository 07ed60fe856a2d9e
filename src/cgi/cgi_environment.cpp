#include "cgi/cgi_environment.h"

#include <algorithm>
#include <cstdlib>

#include "site/request.h"
#include "platform/text.h"
#include "res/strings.h"

void CCgiEnvironment::Add(std::string_view name, std::string_view value)
{
    if (name.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos)
        return;
    std::string entry;
    entry.reserve(name.size() + 1 + value.size());
    entry.append(name).append("=").append(value);
    m_nBytes += entry.size() + 1;
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry,
        [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    m_entries.insert(at, std::move(entry));
}

std::string CCgiEnvironment::MakeBlock() const
{
    std::string block;
    block.reserve(m_nBytes);
    for (const std::string& entry : m_entries) {
        block += entry;
        block += '\0';
    }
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
    return std::all_of(headerName.begin(), headerName.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

namespace {

std::string ServerVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

CCgiEnvironment BuildCgiEnvironment(const CRequest& request, const CCgiServerFacts& server)
{
    CCgiEnvironment env;
    for (const char* name : { "PATH", "WINDIR", "COMSPEC", "TEMP", "TMP" })
        env.Add(name, ServerVariable(name));
    env.Add("DOCUMENT_ROOT", server.strRootDir);

    // The Perl folder's libraries first, then the server's own; Perl skips the
    // empty element that the trailing ":" leaves when the server has none.
    const std::string& perl = server.strPerlDir;
    env.Add("PERL5LIB", perl + "/lib:" + perl + "/lib/site:" + perl + "/site/lib:" + ServerVariable("PERL5LIB"));

    env.Add("SERVER_SOFTWARE", res::LoadString(IDS_SERVER_SOFTWARE));
    env.Add("SERVER_NAME", server.strServerName);
    env.Add("GATEWAY_INTERFACE", "CGI/1.1");
    env.Add("SERVER_PROTOCOL", "HTTP/1.0");
    env.Add("SERVER_PORT", std::to_string(server.nPort));
    env.Add("REQUEST_METHOD", request.m_strMethod);
    env.Add("SCRIPT_NAME", request.m_strUrl);
    env.Add("QUERY_STRING", request.m_strQuery);
    env.Add("REMOTE_ADDR", request.m_strPeerAddr);
    if (request.m_nContentLength > 0) {
        env.Add("CONTENT_LENGTH", request.GetHeaderValue("Content-Length"));
        env.Add("CONTENT_TYPE", request.GetHeaderValue("Content-Type"));
    }
    if (!request.m_strPathInfo.empty()) {
        env.Add("PATH_INFO", request.m_strPathInfo);
        env.Add("PATH_TRANSLATED", request.m_strPathTranslated);
    }
    for (const auto& [name, value] : request.m_mapHeaders)
        if (IsPassedHeader(name))
            env.Add(HeaderToEnvName(name), value);
    return env;
}
