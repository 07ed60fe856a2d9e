// The daily hit log: one line per finished request, appended to
// "<title> Log YYYYMMDD.hsl" in the process's current folder.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/ostrelin_doc.h"
#include "site/request.h"
#include "platform/file_system.h"
#include "platform/notice.h"
#include "platform/text.h"
#include "platform/time_format.h"
#include "res/formats.h"
#include "res/strings.h"

namespace {

// Control bytes of the URL and the query are written as %XX, so a request
// cannot forge or split log lines.
void AppendEscaped(std::string& out, std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
}

std::string Format(unsigned id, time_t moment)
{
    return FormatLocalTime(std::string(res::LoadString(id)).c_str(), moment);
}

// The log is a text file whose line ends are CR LF.
std::string WithCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The log last told to be unwritable, empty once a line was written again.
std::string s_strUnwritableLog;

// The user asked for the log: a log that cannot be written is told once,
// not at every hit, and again when it fails anew after it had worked.
void ReportLogFailure(const std::string& fileName, int error)
{
    if (fileName == s_strUnwritableLog)
        return;
    s_strUnwritableLog = fileName;
    std::string path;
    if (!GetFullPathName(fileName, path))
        path = fileName;
    AfxNotice(res::FormatText(res::kHitLogNotWritten, path.c_str(), std::strerror(error)));
}

} // namespace

std::string HitLogLine(const CRequest& request)
{
    std::string line = res::FormatText(res::kLogLineStatus, request.m_nStatus);
    line += request.m_strPeerAddr;
    line += '\t';
    line += Format(IDS_LOG_TIME_FORMAT, request.m_timeCreated);
    line += '\t';
    AppendEscaped(line, request.m_strUrl);
    line += ' ';
    if (!request.m_strQuery.empty()) {
        line += "? ";
        AppendEscaped(line, request.m_strQuery);
    }
    line += '\n';
    return line;
}

void COstrelinDoc::LogHit(const CRequest& request)
{
    if (!m_bLogHits)
        return;
    std::string fileName = m_strBaseTitle + Format(IDS_LOG_FILE_NAME, request.m_timeCreated);
    int fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        // A read-only folder (a CD) or a full disk: the server goes on.
        ReportLogFailure(fileName, errno);
        return;
    }
    // One writer at a time; a writer that cannot get the lock at once still
    // appends, since a lost line is worse than a shared file.
    flock(fd, LOCK_EX | LOCK_NB);
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size == 0) {
        std::string date = Format(IDS_LOG_HEADER_DATE, request.m_timeCreated);
        text = res::FormatText(res::kLogHeader, date.c_str());
    }
    text += HitLogLine(request);
    if (WriteAll(fd, WithCrLf(text)))
        s_strUnwritableLog.clear();
    else
        ReportLogFailure(fileName, errno);
    close(fd);
}
