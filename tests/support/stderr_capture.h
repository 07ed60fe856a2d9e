#pragma once
// Standard error sent to a file while the capture lives, so that a test can
// read what the code under test told the person running the server.

#include <string>

class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const std::string& path);
    ~StandardErrorCapture() { Stop(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Puts standard error back (once) and returns what was written meanwhile.
    std::string Stop();

private:
    std::string m_strPath;
    int m_nSaved { -1 };
};
