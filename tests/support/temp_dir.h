#pragma once
// A temporary folder that is removed with everything in it at the end.

#include <ctime>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    // Writes a file (creating its folders) below the folder; returns its path.
    std::string Write(const std::string& relative, const std::string& content) const;
    std::string MakeDir(const std::string& relative) const;
    // Sets the last-write time of a file below the folder.
    void Touch(const std::string& relative, time_t moment) const;

private:
    std::string m_strPath;
};

std::string ReadFile(const std::string& path);
