// The page table (pages.txt) through the server and the built ssi.exe, as a
// browser gets each page: a server on loopback serves a site made of the
// case's files, with ssi.exe copied into its root, and the body of its
// answer must be the case's expectation byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/cgi_fixture.h"

namespace fs = std::filesystem;

namespace {

struct CPageCase {
    std::string strName;
    std::string strUrl { "/page.shtml" };
    std::vector<std::string> headers;
    std::vector<std::pair<std::string, std::string>> files;
    std::string strExpected;
};

// The table's format is described at its top: "@@ " lines start cases,
// files, headers and the expectation; the text of a part runs to the next
// "@@ " line, without the line end before it.
std::vector<CPageCase> ReadTable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::vector<CPageCase> cases;
    std::string* pText = nullptr;
    bool bFirstLine = true;
    std::string line;
    while (std::getline(content, line)) {
        if (line.rfind("@@ ", 0) == 0) {
            std::string word = line.substr(3, line.find(' ', 3) - 3);
            std::string rest = line.size() > 4 + word.size() ? line.substr(4 + word.size()) : "";
            pText = nullptr;
            if (word == "case") {
                cases.emplace_back();
                cases.back().strName = rest;
            } else if (word == "file") {
                cases.back().files.emplace_back(rest, "");
                pText = &cases.back().files.back().second;
            } else if (word == "expect") {
                pText = &cases.back().strExpected;
            } else if (word == "header") {
                cases.back().headers.push_back(rest);
            } else if (word == "get") {
                cases.back().strUrl = rest;
            }
            bFirstLine = true;
            continue;
        }
        if (!pText)
            continue;
        if (!bFirstLine)
            *pText += '\n';
        *pText += line;
        bFirstLine = false;
    }
    // The blank line that ends a case is no part of its expectation.
    for (CPageCase& c : cases)
        while (c.strExpected.size() > 0 && c.strExpected.back() == '\n')
            c.strExpected.pop_back();
    return cases;
}

class SsiPages : public CgiFixture {
protected:
    // The case's site, in a folder of its own below the fixture's, so that
    // files named "../x" lie beside the root and still in the test's folder.
    void MakeSite(const CPageCase& c)
    {
        std::string root = m_site.Path() + "/" + std::to_string(++m_nSite) + "/site";
        fs::create_directories(root);
        fs::copy_file(OSTRELIN_BINARY_DIR "/ssi.exe", root + "/ssi.exe");
        for (const auto& [name, text] : c.files) {
            fs::path path = fs::path(root) / name;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << text;
            std::string extension = path.extension().string();
            if (extension == ".bat" || extension == ".pl" || extension == ".cgi" || extension == ".exe")
                chmod(path.c_str(), 0755);
        }
        m_pDoc->m_strRootDir = root;
    }

    int m_nSite { 0 };
};

TEST_F(SsiPages, EachPageReachesTheBrowserAsTheTableSays)
{
    std::vector<CPageCase> cases = ReadTable(OSTRELIN_SOURCE_DIR "/tests/ssi/pages.txt");
    ASSERT_GT(cases.size(), 20u);
    for (const CPageCase& c : cases) {
        SCOPED_TRACE(c.strName);
        MakeSite(c);
        std::string request = "GET " + c.strUrl + " HTTP/1.0\r\n";
        for (const std::string& header : c.headers)
            request += header + "\r\n";
        std::string answer = Ask(request + "\r\n").strAnswer;
        ASSERT_TRUE(WaitForRuns());
        ASSERT_EQ(answer.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << answer;
        size_t head = answer.find("\r\nContent-type: text/html\r\n\r\n");
        ASSERT_NE(head, std::string::npos) << answer;
        EXPECT_EQ(answer.substr(head + 29), c.strExpected);
    }
}

} // namespace
