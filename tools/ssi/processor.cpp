#include "processor.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cgi_runner.h"
#include "directive_parser.h"
#include "expression.h"
#include "rules/folder_names.h"
#include "rules/html_escape.h"
#include "rules/program_command.h"
#include "rules/url_escape.h"
#include "site_file.h"
#include "site_path.h"
#include "site_settings.h"
#include "text_format.h"

namespace ssi {
namespace {

constexpr std::string_view kHtmlHeader = "Content-type: text/html\r\n\r\n";
constexpr std::string_view kNotFound = "Status: 404 Not Found\r\n"
                                       "Content-type: text/html\r\n"
                                       "\r\n"
                                       "<html><head><title>404 Not Found</title></head>\n"
                                       "<body><h1>Not Found</h1><p>The requested page was not found on this server.</p></body></html>\n";

// Counts what goes out and stops at the cap, so that includes multiplying
// each other cannot produce output without end.
class CLimitedOutput {
public:
    CLimitedOutput(COutputSink& sink, size_t nMaxBytes)
        : m_sink(sink)
        , m_nLeft(nMaxBytes) {}

    bool Write(std::string_view bytes)
    {
        if (m_bStopped)
            return false;
        // A write over the cap sends only the part that fits and then stops for good: with 10
        // bytes left, a 15-byte write passes on 10.
        if (bytes.size() > m_nLeft) {
            m_sink.Write(bytes.substr(0, m_nLeft));
            m_bStopped = true;
            return false;
        }
        m_nLeft -= bytes.size();
        if (!m_sink.Write(bytes))
            m_bStopped = true;
        return !m_bStopped;
    }

    bool Stopped() const { return m_bStopped; }
    size_t Left() const { return m_nLeft; }

private:
    COutputSink& m_sink;
    size_t m_nLeft;
    bool m_bStopped { false };
};

// The conditional state of one file, kept as mod_include keeps it: two flags
// and a count rather than a stack of blocks, which decides how pages with
// stray or broken conditionals come out (a stray endif turns printing on, a
// stray else turns it off).
struct CCondState {
    bool m_bPrinting { true };   // text and directives are processed
    bool m_bCondTrue { true };   // the current block has taken a branch
    bool m_bElseInert { false }; // a condition could not be read: else does nothing until endif
    size_t m_nSkipped { 0 };     // ifs opened while not printing and not yet closed
};

// What belongs to one file being processed: its URL (for relative names),
// its conditional state and the groups of its last regular-expression
// match. Included files have their own.
struct CFileState {
    std::string m_strUrl;
    int m_nDepth { 0 };
    CCondState m_cond;
    std::vector<std::optional<std::string>> m_captures; // $0 to $9

    bool Active() const { return m_cond.m_bPrinting; }
};

// The attributes a handler sees: those before the first name without a
// value, at which mod_include's handlers stop.
std::span<const CAttribute> Arguments(const CToken& token)
{
    size_t nCount = 0;
    while (nCount < token.m_attributes.size() && token.m_attributes[nCount].m_bHasValue)
        ++nCount;
    return std::span<const CAttribute>(token.m_attributes.data(), nCount);
}

// An empty name or one with any other character is refused, which keeps "=" out of the names that
// ProgramEnvironment later joins as name=value.
bool IsVariableName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    });
}

// A page asked for as /debug_cgi/page.shtml or /show_cgi/page.shtml reaches
// us with the prefix still in its path. The server removes these prefixes
// from every path it maps, wherever they stand and in any letter case, so
// they never name a folder; they go the same way here.
void RemoveDebugPrefixes(std::string& strUrl)
{
    for (std::string_view prefix : { std::string_view("/debug_cgi/"), std::string_view("/show_cgi/") }) {
        while (true) {
            // The search starts afresh after each replacement, since replace() invalidates the
            // iterators and the "/" left behind can begin the next prefix: /debug_cgi/Debug_CGI/a
            // becomes /Debug_CGI/a and then /a. Each round shortens the text, so the loop ends.
            auto it = std::search(strUrl.begin(), strUrl.end(), prefix.begin(), prefix.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            });
            if (it == strUrl.end())
                break;
            strUrl.replace(it, it + static_cast<std::ptrdiff_t>(prefix.size()), "/");
        }
    }
}

class CProcessor {
public:
    CProcessor(const CSsiRequest& request, COutputSink& sink, const CSsiLimits& limits, CFolderNameCache& names)
        : m_request(request)
        , m_limits(limits)
        , m_out(sink, limits.m_nMaxOutputBytes)
        , m_names(names)
        , m_env(request.m_env)
    {
        // The server carries the page's path in QUERY_STRING; the page
        // itself was requested without a query.
        m_env["QUERY_STRING"] = "";
        m_env.erase(kDepthVariable);
    }

    void ProcessPage(const std::string& strBytes, std::time_t timeModified)
    {
        m_timePageModified = timeModified;
        // An ssi.exe started by a page at the deepest allowed level arrives here one level too
        // deep: with the limit 16 it gets 17, and its body is just the error message.
        if (m_request.m_nOuterDepth > m_limits.m_nMaxDepth)
            return Error();
        ProcessFile(m_request.m_strPageUrl, strBytes, m_request.m_nOuterDepth);
    }

private:
    bool Stopped() const { return m_bStopped || m_out.Stopped(); }
    void Write(std::string_view bytes) { m_out.Write(bytes); }
    void Error() { Write(m_strErrorMessage); }

    // Ends processing of the whole answer when a budget is used up.
    bool Spend(size_t& nUsed, size_t nLimit)
    {
        // The use that reaches the limit still passes: with 1000 includes allowed, the 1001st
        // prints the message and stops every open file.
        if (++nUsed <= nLimit)
            return true;
        Error();
        m_bStopped = true;
        return false;
    }

    void ProcessFile(const std::string& strUrl, std::string_view bytes, int nDepth)
    {
        CFileState file { strUrl, nDepth, {}, {} };
        for (const CToken& token : TokenizeSsi(bytes)) {
            if (Stopped())
                return;
            if (token.m_nKind == ETokenKind::Text) {
                if (file.Active())
                    Write(token.m_strText);
            } else if (token.m_nKind == ETokenKind::Malformed) {
                if (file.Active())
                    Error();
            } else if (Spend(m_nDirectives, m_limits.m_nMaxDirectives)) {
                Directive(token, file);
            }
        }
        // An if without endif prints nothing more: the page simply ends.
    }

    void Directive(const CToken& token, CFileState& file)
    {
        const std::string& strCommand = token.m_strText;
        if (strCommand == "if")
            return If(token, file);
        if (strCommand == "elif")
            return Elif(token, file);
        if (strCommand == "else")
            return Else(token, file);
        if (strCommand == "endif")
            return Endif(token, file);
        if (!file.Active())
            return;
        if (strCommand == "include")
            return Include(token, file);
        if (strCommand == "echo")
            return Echo(token, file);
        if (strCommand == "config")
            return Config(token);
        if (strCommand == "fsize" || strCommand == "flastmod")
            return FileInfo(token, file, strCommand == "fsize");
        if (strCommand == "set")
            return Set(token, file);
        if (strCommand == "printenv")
            return Printenv(token);
        if (strCommand == "exec")
            return Exec(token, file);
        if (strCommand == "comment")
            return; // an author's note, dropped from the page
        Error();    // unknown commands
    }

    // --- conditions ---------------------------------------------------
    //
    // The flags follow mod_include: if, elif, else and endif act on the
    // file's CCondState. A condition that is missing or cannot be read
    // prints the error text once, hides what follows, and makes else do
    // nothing until the block's endif; an elif can still choose a branch.

    // The value of the one expr= attribute, or nullopt when the condition
    // cannot be read (the error text is then due). A regular expression
    // that was matched leaves its groups in the file's $0 to $9.
    std::optional<bool> Condition(const CToken& token, CFileState& file)
    {
        if (token.m_attributes.size() != 1 || token.m_attributes[0].m_strName != "expr"
            || !token.m_attributes[0].m_bHasValue)
            return std::nullopt;
        ExpandFn expand = [this, &file](std::string_view raw) { return Expand(raw, file); };
        CExprResult result = EvaluateExpression(token.m_attributes[0].m_strValue, expand);
        if (result.m_bRegexUsed)
            file.m_captures = std::move(result.m_captures);
        if (!result.m_bOk)
            return std::nullopt;
        return result.m_bValue;
    }

    // Takes the branch after if or elif, or prints the error text.
    void Choose(const CToken& token, CFileState& file)
    {
        CCondState& cond = file.m_cond;
        std::optional<bool> value = Condition(token, file);
        if (!value) {
            Error();
            cond.m_bElseInert = true;
        }
        cond.m_bPrinting = value.value_or(false);
        cond.m_bCondTrue = cond.m_bPrinting;
    }

    void If(const CToken& token, CFileState& file)
    {
        CCondState& cond = file.m_cond;
        if (!cond.m_bPrinting) {
            ++cond.m_nSkipped;
            return;
        }
        cond.m_bElseInert = false;
        Choose(token, file);
    }

    void Elif(const CToken& token, CFileState& file)
    {
        CCondState& cond = file.m_cond;
        if (cond.m_nSkipped > 0)
            return;
        if (cond.m_bCondTrue) {
            cond.m_bPrinting = false;
            return;
        }
        Choose(token, file);
    }

    void Else(const CToken& token, CFileState& file)
    {
        CCondState& cond = file.m_cond;
        if (cond.m_nSkipped > 0 || cond.m_bElseInert)
            return;
        if (!token.m_attributes.empty()) {
            if (cond.m_bPrinting)
                Error(); // an else with attributes is refused and does nothing
            return;
        }
        cond.m_bPrinting = !cond.m_bCondTrue;
        cond.m_bCondTrue = true;
    }

    void Endif(const CToken& token, CFileState& file)
    {
        CCondState& cond = file.m_cond;
        if (cond.m_nSkipped > 0) {
            --cond.m_nSkipped;
            return;
        }
        if (!token.m_attributes.empty())
            return Error(); // refused and does nothing, also where nothing is shown
        cond = CCondState {};
    }

    // --- variables ----------------------------------------------------

    std::optional<std::string> Special(std::string_view name) const
    {
        if (name == "DATE_LOCAL")
            return FormatTime(m_request.m_timeNow, m_strTimeFormat, false);
        if (name == "DATE_GMT")
            return FormatTime(m_request.m_timeNow, m_strTimeFormat, true);
        if (name == "DOCUMENT_NAME")
            return UrlFileName(m_request.m_strPageUrl);
        if (name == "DOCUMENT_URI")
            return m_request.m_strPageUrl;
        if (name == "LAST_MODIFIED")
            return FormatTime(m_timePageModified, m_strTimeFormat, false);
        if (name == "QUERY_STRING_UNESCAPED")
            return UnescapeUrl(m_env.at("QUERY_STRING"), true);
        return std::nullopt;
    }

    std::optional<std::string> Lookup(std::string_view name, const CFileState& file) const
    {
        if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
            size_t nGroup = static_cast<size_t>(name[0] - '0');
            if (nGroup < file.m_captures.size())
                return file.m_captures[nGroup];
        }
        std::string strName(name);
        if (auto it = m_vars.find(strName); it != m_vars.end())
            return it->second;
        if (std::optional<std::string> special = Special(name))
            return special;
        if (auto it = m_env.find(strName); it != m_env.end())
            return it->second;
        return std::nullopt;
    }

    std::optional<std::string> Expand(std::string_view text, const CFileState& file) const
    {
        LookupFn lookup = [this, &file](std::string_view name) { return Lookup(name, file); };
        return SubstituteVariables(text, lookup, m_limits.m_nMaxValueBytes);
    }

    std::map<std::string, std::string> AllVariables() const
    {
        // The layers go from weakest to strongest, each overwriting the one before, which gives
        // the same precedence as Lookup.
        std::map<std::string, std::string> all = m_env;
        for (const char* pszName :
            { "DATE_LOCAL", "DATE_GMT", "DOCUMENT_NAME", "DOCUMENT_URI", "LAST_MODIFIED", "QUERY_STRING_UNESCAPED" })
            all[pszName] = *Special(pszName);
        for (const auto& [strName, strValue] : m_vars)
            all[strName] = strValue;
        return all;
    }

    // var= names the variable that each following value= sets.
    void Set(const CToken& token, const CFileState& file)
    {
        std::optional<std::string> name;
        bool bStored = false;
        for (const CAttribute& attr : Arguments(token)) {
            if (attr.m_strName == "var" && IsVariableName(attr.m_strValue)) {
                name = attr.m_strValue;
            } else if (attr.m_strName == "value" && name) {
                std::optional<std::string> value = Expand(attr.m_strValue, file);
                if (!value || !StoreVariable(*name, std::move(*value)))
                    return Error();
                bStored = true;
            } else {
                return Error();
            }
        }
        if (!bStored)
            Error(); // a var without a value
    }

    // Keeps the sum of all names and values under the cap.
    bool StoreVariable(const std::string& strName, std::string strValue)
    {
        auto it = m_vars.find(strName);
        // The old entry's bytes are taken off before the new ones are added: replacing a=xyz by
        // a=hello, with nothing else stored, gives 4 - 4 + 1 + 5 = 6. The subtraction cannot go
        // below zero, because each stored entry is included in m_nVariableBytes.
        size_t nOld = it == m_vars.end() ? 0 : strName.size() + it->second.size();
        size_t nTotal = m_nVariableBytes - nOld + strName.size() + strValue.size();
        if (nTotal > m_limits.m_nMaxVariableBytes)
            return false;
        m_nVariableBytes = nTotal;
        m_vars[strName] = std::move(strValue);
        return true;
    }

    void Echo(const CToken& token, const CFileState& file)
    {
        if (token.m_attributes.empty())
            return Error();
        std::string strEncoding = "entity";
        for (const CAttribute& attr : Arguments(token)) {
            if (attr.m_strName == "encoding") {
                strEncoding = attr.m_strValue;
                std::transform(strEncoding.begin(), strEncoding.end(), strEncoding.begin(),
                    [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
                if (strEncoding != "none" && strEncoding != "url" && strEncoding != "entity" && strEncoding != "base64")
                    return Error();
            } else if (attr.m_strName == "var") {
                std::optional<std::string> name = Expand(attr.m_strValue, file);
                if (!name)
                    return Error();
                std::string strValue = Lookup(*name, file).value_or("(none)");
                if (strEncoding == "entity")
                    Write(EscapeHtml(strValue));
                else if (strEncoding == "url")
                    Write(UrlEncode(strValue));
                else if (strEncoding == "base64")
                    Write(Base64Encode(strValue));
                else
                    Write(strValue);
            } else {
                return Error();
            }
        }
    }

    void Printenv(const CToken& token)
    {
        if (!token.m_attributes.empty())
            return Error();
        for (const auto& [strName, strValue] : AllVariables())
            Write(EscapeHtml(strName + "=" + strValue) + "\n");
    }

    void Config(const CToken& token)
    {
        for (const CAttribute& attr : Arguments(token)) {
            if (attr.m_strName == "errmsg") {
                m_strErrorMessage = attr.m_strValue;
            } else if (attr.m_strName == "timefmt") {
                m_strTimeFormat = attr.m_strValue;
            } else if (attr.m_strName == "sizefmt" && strcasecmp(attr.m_strValue.c_str(), "bytes") == 0) {
                m_bSizeInBytes = true;
            } else if (attr.m_strName == "sizefmt" && strcasecmp(attr.m_strValue.c_str(), "abbrev") == 0) {
                m_bSizeInBytes = false;
            } else {
                return Error();
            }
        }
        if (token.m_attributes.empty())
            Error();
    }

    // --- files and programs -------------------------------------------

    // The URL path that a file= or virtual= attribute names, in the letter
    // case of the files it names, or nullopt when it is not acceptable
    // (outside the root, hidden, malformed).
    std::optional<CResolvedUrl> Target(const CAttribute& attr, const CFileState& file)
    {
        std::optional<std::string> value = Expand(attr.m_strValue, file);
        if (!value)
            return std::nullopt;
        std::optional<CResolvedUrl> target;
        if (attr.m_strName == "virtual") {
            target = ResolveVirtual(file.m_strUrl, *value);
        } else if (attr.m_strName == "file") {
            std::optional<std::string> path = ResolveFile(file.m_strUrl, *value);
            if (path)
                target = CResolvedUrl { std::move(*path), {} };
        }
        if (!target)
            return std::nullopt;
        std::optional<std::string> found = FindUrlPath(m_request.m_strRoot, target->m_strPath, m_names);
        if (!found)
            return std::nullopt;
        target->m_strPath = std::move(*found);
        return target;
    }

    std::string FilePath(std::string_view url) const { return UrlToFilePath(m_request.m_strRoot, url); }

    void FileInfo(const CToken& token, const CFileState& file, bool bSize)
    {
        if (token.m_attributes.empty())
            return Error();
        for (const CAttribute& attr : Arguments(token)) {
            std::optional<CResolvedUrl> target = Target(attr, file);
            std::optional<ssi::CFileInfo> info = target ? StatFile(FilePath(target->m_strPath)) : std::nullopt;
            if (!info) {
                Error();
                continue;
            }
            if (!bSize)
                Write(EscapeHtml(FormatTime(info->m_timeModified, m_strTimeFormat, false)));
            else
                Write(m_bSizeInBytes ? FormatSizeBytes(info->m_nSize) : FormatSizeAbbrev(info->m_nSize));
        }
    }

    void Include(const CToken& token, const CFileState& file)
    {
        if (token.m_attributes.empty())
            return Error();
        for (const CAttribute& attr : Arguments(token)) {
            if (Stopped())
                return;
            std::optional<CResolvedUrl> target = Target(attr, file);
            if (!target) {
                Error();
                continue;
            }
            IncludeUrl(*target, file);
        }
    }

    void IncludeUrl(const CResolvedUrl& target, const CFileState& file)
    {
        const std::string& strUrl = target.m_strPath;
        if (strUrl.back() == '/' || !Spend(m_nIncludes, m_limits.m_nMaxIncludes))
            return Error();
        if (IsProgramUrl(strUrl))
            return RunProgram(target, file);
        std::string strPath = FilePath(strUrl);
        if (!IsSsiPageUrl(strUrl)) {
            if (!StreamFile(strPath, [this](std::string_view bytes) { return m_out.Write(bytes); }))
                Error();
            return;
        }
        if (file.m_nDepth >= m_limits.m_nMaxDepth)
            return Error();
        std::string strBytes;
        if (ReadWholeFile(strPath, m_limits.m_nMaxPageBytes, strBytes) != EReadResult::Ok)
            return Error();
        // An included page sees its own query, as a page asked for with
        // one would; the including page's comes back after it.
        std::string strQuery = std::exchange(m_env["QUERY_STRING"], target.m_strQuery);
        ProcessFile(strUrl, strBytes, file.m_nDepth + 1);
        m_env["QUERY_STRING"] = std::move(strQuery);
    }

    void Exec(const CToken& token, const CFileState& file)
    {
        std::span<const CAttribute> args = Arguments(token);
        if (args.size() != 1)
            return Error();
        if (args[0].m_strName == "cmd")
            return RunCommand(args[0].m_strValue, file);
        if (args[0].m_strName != "cgi")
            return Error();
        std::optional<CResolvedUrl> target = Target(CAttribute { "virtual", args[0].m_strValue }, file);
        if (!target || !IsProgramUrl(target->m_strPath) || !Spend(m_nIncludes, m_limits.m_nMaxIncludes))
            return Error();
        RunProgram(*target, file);
    }

    // A command of the page's author, run by /bin/sh in the folder of the
    // file that holds it, with the page's environment; its output is
    // included as it is. The page's variables are not put into the command
    // text (a request header would then be shell code): they reach it as
    // environment variables, which the shell expands as data.
    void RunCommand(const std::string& strCommand, const CFileState& file)
    {
        if (!m_bExecCmdChecked) {
            m_bExecCmdAllowed = ExecCmdAllowed(m_request.m_strRoot);
            m_bExecCmdChecked = true;
        }
        if (!m_bExecCmdAllowed || !Spend(m_nIncludes, m_limits.m_nMaxIncludes))
            return Error();
        CCgiLaunch launch;
        launch.m_args = { "/bin/sh", "-c", strCommand };
        launch.m_env = ProgramEnvironment(CResolvedUrl { m_request.m_strPageUrl, {} }, file);
        launch.m_strWorkDir = FilePath(UrlFolder(file.m_strUrl));
        launch.m_nMaxOutputBytes = std::min(m_limits.m_nMaxProgramOutputBytes, m_out.Left());
        CCgiRun run = RunCgi(launch);
        if (!run.m_bStarted)
            return Error();
        Write(run.m_strOutput);
    }

    void RunProgram(const CResolvedUrl& target, const CFileState& file)
    {
        std::string strPath = FilePath(target.m_strPath);
        std::optional<ssi::CFileInfo> info = StatFile(strPath);
        if (!info || !info->m_bRegular)
            return Error();
        if (m_strPerlDir.empty())
            m_strPerlDir = PerlDirectory(m_request.m_strRoot);
        CCgiLaunch launch;
        launch.m_args = CgiCommandLine(strPath, m_strPerlDir);
        for (std::string& strWord : CgiArguments(target.m_strQuery))
            launch.m_args.push_back(std::move(strWord));
        launch.m_env = ProgramEnvironment(target, file);
        launch.m_strWorkDir = FilePath(UrlFolder(target.m_strPath));
        launch.m_nMaxOutputBytes = std::min(m_limits.m_nMaxProgramOutputBytes, m_out.Left());
        CCgiRun run = RunCgi(launch);
        if (!run.m_bStarted)
            return Error();
        CCgiAnswer answer = SplitCgiOutput(run.m_strOutput);
        if (!answer.m_strLocation.empty()) {
            std::string strLink = EscapeHtml(answer.m_strLocation);
            Write("<a href=\"" + strLink + "\">" + strLink + "</a>");
        } else {
            Write(answer.m_strBody);
        }
    }

    // Our environment as a program of the page sees it: the page's own
    // variables, then the page's set variables, then the ones that describe
    // this run of the program and must not be overridden.
    std::vector<std::string> ProgramEnvironment(const CResolvedUrl& target, const CFileState& file) const
    {
        std::map<std::string, std::string> env = m_request.m_env;
        for (const char* pszName : { "CONTENT_LENGTH", "CONTENT_TYPE", "PATH_INFO", "PATH_TRANSLATED" })
            env.erase(pszName);
        for (const auto& [strName, strValue] : m_vars)
            env[strName] = strValue;
        env["SCRIPT_NAME"] = target.m_strPath;
        env["QUERY_STRING"] = target.m_strQuery;
        env["REQUEST_METHOD"] = "GET";
        env["DOCUMENT_ROOT"] = m_request.m_strRoot;
        env["DOCUMENT_URI"] = m_request.m_strPageUrl;
        env["DOCUMENT_NAME"] = UrlFileName(m_request.m_strPageUrl);
        // The program may be another ssi.exe, whose RequestFromProcess reads this as its outer
        // depth: a page at depth 2 passes on 3.
        env[kDepthVariable] = std::to_string(file.m_nDepth + 1);
        std::vector<std::string> entries;
        for (const auto& [strName, strValue] : env)
            entries.push_back(strName + "=" + strValue);
        return entries;
    }

    const CSsiRequest& m_request;
    const CSsiLimits& m_limits;
    CLimitedOutput m_out;
    CFolderNameCache& m_names;
    std::map<std::string, std::string> m_env;
    std::map<std::string, std::string> m_vars;
    std::string m_strErrorMessage { kDefaultErrorMessage };
    std::string m_strTimeFormat { kDefaultTimeFormat };
    bool m_bSizeInBytes { false };
    std::time_t m_timePageModified { 0 };
    std::string m_strPerlDir;
    bool m_bExecCmdChecked { false };
    bool m_bExecCmdAllowed { false };
    // Sum of the name and value lengths over m_vars; StoreVariable alone changes either, which
    // keeps them in step.
    size_t m_nVariableBytes { 0 };
    // Counted over the whole answer, included files too, so that nesting does not renew a budget.
    size_t m_nDirectives { 0 };
    size_t m_nIncludes { 0 };
    bool m_bStopped { false };
};

} // namespace

void RunSsi(const CSsiRequest& request, COutputSink& out, const CSsiLimits& limits)
{
    // The server hands the page over under the name it found; a page named
    // in another letter case is found here the same way.
    CFolderNameCache names;
    std::optional<std::string> url = NormalizeUrlPath(request.m_strPageUrl);
    if (url)
        url = FindUrlPath(request.m_strRoot, *url, names);
    std::string strBytes;
    EReadResult nRead = EReadResult::Missing;
    if (url && url->back() != '/')
        nRead = ReadWholeFile(UrlToFilePath(request.m_strRoot, *url), limits.m_nMaxPageBytes, strBytes);
    if (nRead == EReadResult::Missing) {
        out.Write(kNotFound);
        return;
    }
    out.Write(kHtmlHeader);
    if (request.m_strMethod == "HEAD")
        return;
    if (nRead == EReadResult::TooLarge) {
        out.Write(kDefaultErrorMessage);
        return;
    }
    CSsiRequest page = request;
    page.m_strPageUrl = *url;
    std::optional<CFileInfo> info = StatFile(UrlToFilePath(request.m_strRoot, *url));
    CProcessor(page, out, limits, names).ProcessPage(strBytes, info ? info->m_timeModified : 0);
}

CSsiRequest RequestFromProcess(int argc, char** argv, char** envp, std::time_t timeNow)
{
    CSsiRequest request;
    request.m_timeNow = timeNow;
    for (char** ppEntry = envp; ppEntry && *ppEntry; ++ppEntry) {
        std::string_view entry(*ppEntry);
        // The first "=" splits the entry, so A=b=c gives the name A and the value b=c. Entries
        // without a name are passed over, and emplace keeps the first of two equal names.
        size_t nEquals = entry.find('=');
        if (nEquals != std::string_view::npos && nEquals > 0)
            request.m_env.emplace(std::string(entry.substr(0, nEquals)), std::string(entry.substr(nEquals + 1)));
    }
    auto env = [&](const char* pszName) {
        auto it = request.m_env.find(pszName);
        return it == request.m_env.end() ? std::string() : it->second;
    };
    request.m_strRoot = env("DOCUMENT_ROOT");
    if (request.m_strRoot.empty()) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer))
            request.m_strRoot = buffer;
    }
    // The URL path brings its own leading "/", so the root gives up its trailing ones; a root of
    // "/" becomes empty.
    while (!request.m_strRoot.empty() && request.m_strRoot.back() == '/')
        request.m_strRoot.pop_back();
    // QUERY_STRING holds the path exactly; the arguments went through one
    // more decoding and were split at spaces.
    request.m_strPageUrl = env("QUERY_STRING");
    if (request.m_strPageUrl.empty()) {
        for (int i = 1; i < argc; ++i)
            request.m_strPageUrl += std::string(i > 1 ? " " : "") + argv[i];
    }
    // Comes before RemoveDebugPrefixes, whose prefixes start with "/": debug_cgi/a.shtml becomes
    // /debug_cgi/a.shtml and then /a.shtml.
    if (!request.m_strPageUrl.empty() && request.m_strPageUrl[0] != '/')
        request.m_strPageUrl.insert(0, "/");
    RemoveDebugPrefixes(request.m_strPageUrl);
    request.m_strMethod = env("REQUEST_METHOD");
    std::string strDepth = env(kDepthVariable);
    // At most five digits pass, so std::stoi can neither fail nor overflow; other text leaves the
    // depth at 0.
    if (!strDepth.empty() && strDepth.size() < 6 && std::all_of(strDepth.begin(), strDepth.end(), ::isdigit))
        request.m_nOuterDepth = std::stoi(strDepth);
    return request;
}

} // namespace ssi
