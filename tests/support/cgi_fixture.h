#pragma once
// A server on loopback whose site holds programs written by the test. The
// working folder is a temporary one with an ostrelin.ini that points the Perl
// folder at the system Perl (/usr). Tear-down waits until every program has
// been reaped, so that no test leaves a process or a handle behind.

#include <string>

#include "support/server_fixture.h"
#include "support/temp_dir.h"

class CgiFixture : public ServerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an executable file below the site; returns its path.
    std::string WriteProgram(const std::string& relative, const std::string& content);
    // A shell program (run as a .bat file) whose output starts with a
    // plain-text head and goes on with the given commands.
    std::string WriteTextProgram(const std::string& relative, const std::string& commands);
    // Replaces the working folder's ostrelin.ini.
    void WriteSettings(const std::string& options);

    // The plain-text error answer of a status.
    std::string ErrorAnswer(const std::string& status) const;

    bool WaitForRuns();

    TempDir m_work;
    std::string m_strOldFolder;
};

// Waits (polling, on the calling thread) until the file exists and is not
// empty; returns its content, "" after the time limit.
std::string WaitForFile(const std::string& path, int timeoutMs = 10000);
