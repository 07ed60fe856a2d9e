#pragma once
// The include processor: turns one page into a complete CGI answer.

#include <cstddef>
#include <ctime>
#include <map>
#include <string>

#include "output_sink.h"

namespace ssi {

// Set in the environment of every program we run, so that an ssi.exe
// started from a page (include virtual="/ssi.exe?...") continues the
// include depth instead of starting again at 0. Clients cannot set it: the
// server passes request headers only as HTTP_ variables.
constexpr const char* kDepthVariable = "OSTRELIN_SSI_DEPTH";

constexpr const char* kDefaultErrorMessage = "[an error occurred while processing this directive]";

struct CSsiRequest {
    std::string m_strRoot;                    // the site's root folder, without a trailing "/"
    std::string m_strPageUrl;                 // the page's decoded URL path
    std::string m_strMethod;                  // GET or HEAD
    std::map<std::string, std::string> m_env; // our own environment
    std::time_t m_timeNow { 0 };
    int m_nOuterDepth { 0 };
};

// Bounds that keep a hostile page from running forever or without limit of
// memory; each one ends in the error message rather than a crash.
struct CSsiLimits {
    int m_nMaxDepth { 16 };         // nested .shtml includes
    size_t m_nMaxIncludes { 1000 }; // includes and programs per answer
    size_t m_nMaxDirectives { 1000000 };
    size_t m_nMaxPageBytes { 16 * 1024 * 1024 };     // one processed page
    size_t m_nMaxValueBytes { 64 * 1024 };           // one substituted value
    size_t m_nMaxVariableBytes { 16 * 1024 * 1024 }; // all set variables
    size_t m_nMaxOutputBytes { 256 * 1024 * 1024 };
    size_t m_nMaxProgramOutputBytes { 16 * 1024 * 1024 };
};

// Writes the CGI answer: "Content-type: text/html", an empty line (CR LF
// line ends) and the processed page; for HEAD the header block only. A page
// that is missing, outside the root, hidden or a folder gets
// "Status: 404 Not Found" and a short page.
void RunSsi(const CSsiRequest& request, COutputSink& out, const CSsiLimits& limits = {});

// The request as the server hands it over: DOCUMENT_ROOT (else the working
// folder), the page's URL path from QUERY_STRING (else the arguments joined
// by spaces), REQUEST_METHOD and the depth variable.
CSsiRequest RequestFromProcess(int argc, char** argv, char** envp, std::time_t timeNow);

} // namespace ssi
