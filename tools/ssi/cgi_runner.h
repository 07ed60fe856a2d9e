#pragma once
// Runs a program of the site as a CGI program and collects its output.
// The program gets an argv array (no shell ever sees page text), the given
// environment, /dev/null as standard input and as standard error (its
// messages must not land in front of our own header), and only descriptors
// 0, 1 and 2. The child is always reaped before RunCgi returns.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ssi {

struct CCgiLaunch {
    std::vector<std::string> m_args; // m_args[0] is the file executed
    std::vector<std::string> m_env;  // "NAME=value" entries
    std::string m_strWorkDir;
    size_t m_nMaxOutputBytes { 16 * 1024 * 1024 };
};

struct CCgiRun {
    bool m_bStarted { false };   // false: the program could not be executed
    bool m_bTruncated { false }; // the output cap was reached and the program killed
    std::string m_strOutput;
};

CCgiRun RunCgi(const CCgiLaunch& launch);

struct CCgiAnswer {
    std::string m_strBody;
    std::string m_strLocation; // the value of a Location header, if any
};

// Drops the header block (up to the first empty line, "\n" or "\r\n" line
// ends). Output whose first line is not a header line has no header block
// and is the body as a whole.
CCgiAnswer SplitCgiOutput(std::string_view output);

} // namespace ssi
