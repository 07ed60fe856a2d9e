/*
 * Gives each test a site of executable programs and a working folder of its own with a settings
 * file. SetUp enters that folder before the server starts; TearDown waits for the programs, stops
 * the server and goes back.
 */
#include "support/cgi_fixture.h"

#include <chrono>
#include <climits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "cgi/cgi_globals.h"
#include "cgi/cgi_run.h"

void CgiFixture::SetUp()
{
    char folder[PATH_MAX];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    m_strOldFolder = folder;
    ASSERT_EQ(chdir(m_work.Path().c_str()), 0);
    WriteSettings("perlDirectory=/usr\n");
    g_bShowCgi = false;
    g_bDebugCgi = false;
    ServerFixture::SetUp();
}

void CgiFixture::TearDown()
{
    // The wait needs the running loop, so it comes before the base class closes that loop.
    EXPECT_TRUE(WaitForRuns()) << "a program was not reaped";
    g_bShowCgi = false;
    g_bDebugCgi = false;
    ServerFixture::TearDown();
    EXPECT_EQ(chdir(m_strOldFolder.c_str()), 0);
}

std::string CgiFixture::WriteProgram(const std::string& relative, const std::string& content)
{
    std::string path = m_site.Write(relative, content);
    chmod(path.c_str(), 0755);
    return path;
}

std::string CgiFixture::WriteTextProgram(const std::string& relative, const std::string& commands)
{
    // The doubled backslashes leave \r\n for the shell's printf to turn into line ends.
    return WriteProgram(relative, "printf 'Content-type: text/plain\\r\\n\\r\\n'\n" + commands);
}

void CgiFixture::WriteSettings(const std::string& options)
{
    m_work.Write("ostrelin.ini", "[OPTIONS]\n" + options);
}

std::string CgiFixture::ErrorAnswer(const std::string& status) const
{
    return StatusHead(status) + "Content-type: text/plain\r\n\r\n" + status + "\r\n";
}

bool CgiFixture::WaitForRuns()
{
    return RunUntil([] { return CCgiRun::LiveCount() == 0; });
}

std::string WaitForFile(const std::string& path, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string content = ReadFile(path);
        // A last newline marks the file as complete: text still being written, or written without
        // one, is not returned.
        if (!content.empty() && content.back() == '\n')
            return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}
