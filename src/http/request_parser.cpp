// Request intake: line assembly across reads, the request line and header
// lines, the bounds on the head, the announced length and the body.

#include "http/request_parser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "site/request.h"
#include "platform/text.h"
#include "rules/url_escape.h" // UnescapeUrl, the decoding of request paths

namespace {

// Leading decimal number with optional white space and sign, as atoi reads it,
// saturating instead of overflowing.
int32_t LeadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > INT32_MAX)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string_view TrimLeft(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return text.substr(i);
}

std::string_view TrimRight(std::string_view text)
{
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        --n;
    return text.substr(0, n);
}

} // namespace

CRequestParser::CRequestParser(BodyWanted bodyWanted)
    : m_bodyWanted(std::move(bodyWanted))
{
}

IntakeResult CRequestParser::Feed(CRequest& request, std::string_view bytes)
{
    if (m_nPhase == PHASE_COMPLETE)
        return Result();
    size_t pos = 0;
    if (m_nPhase != PHASE_BODY) {
        pos = ReadHead(request, bytes);
        if (m_nPhase != PHASE_BODY)
            return Result();
        StartBody(request);
    }
    if (m_nPhase == PHASE_BODY)
        CollectBody(request, bytes.substr(pos));
    return Result();
}

IntakeResult CRequestParser::Result() const
{
    if (m_nPhase != PHASE_COMPLETE)
        return IntakeResult::NeedMore;
    return m_nRefusal ? IntakeResult::Refused : IntakeResult::Complete;
}

// Assembles and interprets head lines; gives the position after the blank
// line that ends the head, or the end of the bytes.
size_t CRequestParser::ReadHead(CRequest& request, std::string_view bytes)
{
    size_t pos = 0;
    while (m_nPhase == PHASE_REQUEST_LINE || m_nPhase == PHASE_HEADERS) {
        size_t start = pos;
        bool complete = TakeLine(bytes, pos);
        m_nHeadBytes += pos - start;
        if (m_nHeadBytes > kMaxHeadBytes) {
            Refuse(400);
            break;
        }
        if (!complete)
            break;
        if (m_strPartLine.empty()) {
            m_nPhase = PHASE_BODY;
            break;
        }
        if (m_strPartLine.find('\0') != std::string::npos || ++m_nHeaderLines > kMaxHeaderLines + 1) {
            Refuse(400);
            break;
        }
        ParseLine(request);
    }
    return pos;
}

// The bytes up to the next LF join the line, every CR left out; they are
// found and appended a run at a time.
bool CRequestParser::TakeLine(std::string_view bytes, size_t& pos)
{
    const char* end = bytes.data() + bytes.size();
    const char* from = bytes.data() + pos;
    auto* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
    const char* stop = lf ? lf : end;
    while (from < stop) {
        auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(stop - from)));
        const char* runEnd = cr ? cr : stop;
        m_strPartLine.append(from, static_cast<size_t>(runEnd - from));
        from = cr ? cr + 1 : stop;
    }
    pos = static_cast<size_t>((lf ? lf + 1 : end) - bytes.data());
    return lf != nullptr;
}

void CRequestParser::ParseLine(CRequest& request)
{
    std::string_view line(m_strPartLine);
    if (m_nPhase == PHASE_REQUEST_LINE) {
        size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            request.m_strMethod = line.substr(0, space);
            std::string_view rest = TrimLeft(line.substr(space + 1));
            size_t second = rest.find(' ');
            std::string url;
            if (second == std::string_view::npos) {
                url = TrimRight(rest);
            } else {
                url = rest.substr(0, second);
                request.m_strVersion = TrimLeft(rest.substr(second + 1));
            }
            size_t query = url.find('?');
            if (query != std::string::npos) {
                request.m_strQuery = url.substr(query + 1);
                url.resize(query);
                request.m_nCgiKind = CGI_RUN;
            }
            request.m_strUrl = UnescapeUrl(url, false);
        }
        m_nPhase = PHASE_HEADERS;
    } else {
        size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            request.m_mapHeaders[ToLower(line.substr(0, colon))] = TrimLeft(line.substr(colon + 1));
    }
    m_strPartLine.clear();
}

// Once the head is in: a request without a length is complete; one that
// announces too much is refused before any of its body is read. Only a POST
// reads a body, and only when its owner wants it.
void CRequestParser::StartBody(CRequest& request)
{
    std::string value = request.GetHeaderValue("Content-Length");
    if (value.empty()) {
        m_nPhase = PHASE_COMPLETE;
        return;
    }
    request.m_nContentLength = LeadingNumber(value);
    if (request.m_nContentLength > kMaxContentLength) {
        Refuse(413);
        return;
    }
    bool wanted = request.m_nContentLength > 0 && EqualsNoCase(request.m_strMethod, "POST")
        && (!m_bodyWanted || m_bodyWanted(request));
    if (!wanted) {
        // Answered from the head alone, exactly as after the body, which
        // would only have been thrown away.
        m_nPhase = PHASE_COMPLETE;
        return;
    }
    if (!m_bodyStore.Start(request, static_cast<size_t>(request.m_nContentLength)))
        Refuse(503);
}

// Bytes past the announced length are dropped.
void CRequestParser::CollectBody(CRequest& request, std::string_view bytes)
{
    auto wanted = static_cast<size_t>(request.m_nContentLength);
    size_t n = std::min(bytes.size(), wanted - m_bodyStore.Received());
    if (n > 0 && !m_bodyStore.Store(request, bytes.data(), n)) {
        Refuse(503); // no room left for it on the disk
        return;
    }
    if (m_bodyStore.Received() >= wanted)
        m_nPhase = PHASE_COMPLETE;
}

// The rest of a refused request is not read: nothing of it is kept.
void CRequestParser::Refuse(int status)
{
    m_nRefusal = status;
    m_nPhase = PHASE_COMPLETE;
    m_strPartLine.clear();
    m_strPartLine.shrink_to_fit();
}
