#pragma once
// The environment of a CGI program: the CGI/1.1 variables built from the
// request and the server, kept sorted the way the program will see them.

#include <string>
#include <string_view>
#include <vector>

class CRequest;

class CCgiEnvironment {
public:
    // Adds "name=value" before the first entry that compares greater without
    // regard to case, so equal entries keep the order they were added in. An
    // entry holding a NUL byte cannot be expressed in the block and is not
    // added.
    void Add(std::string_view name, std::string_view value);

    // For a whole environment built at once: Append adds at the end, and
    // Sort then puts every entry where Add would have put it, with one sort
    // in place of a search and an insert for each.
    void Append(std::string_view name, std::string_view value);
    void Sort();
    void Reserve(size_t entries) { m_entries.reserve(entries); }

    // The block: every entry followed by a NUL, one more NUL after the last,
    // and a spare NUL; ByteCount() bytes in all.
    std::string MakeBlock() const;

    const std::vector<std::string>& Entries() const { return m_entries; }
    // The entries themselves, for a program's start; the environment is
    // empty afterwards.
    std::vector<std::string> TakeEntries()
    {
        m_nBytes = 2;
        return std::move(m_entries);
    }
    size_t ByteCount() const { return m_nBytes; }

private:
    // Makes "name=value" and counts its bytes; false for an entry that
    // cannot be expressed.
    bool MakeEntry(std::string_view name, std::string_view value, std::string& entry);

    std::vector<std::string> m_entries;
    size_t m_nBytes { 2 };
};

// "user-agent" becomes "HTTP_USER_AGENT".
std::string HeaderToEnvName(std::string_view headerName);

// Whether a request header reaches programs as an HTTP_ variable. Only names of
// letters, digits, "-" and "_" do, so that no header can make an entry of
// another shape; "Proxy" never does, so that no client can set the proxy a
// program uses for its own requests.
bool IsPassedHeader(std::string_view headerName);

// What a program learns about the server it runs under.
struct CCgiServerFacts {
    std::string strRootDir;
    std::string strServerName;
    unsigned nPort { 0 };
    std::string strPerlDir;
};

// The whole environment of a program answering the request. Of the server's own
// environment only PATH, WINDIR, COMSPEC, TEMP, TMP and PERL5LIB are passed on.
CCgiEnvironment BuildCgiEnvironment(const CRequest& request, const CCgiServerFacts& server);
