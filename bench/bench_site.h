#pragma once
// A throw-away site folder for the micro-benchmarks: made under the system's
// temporary folder and removed with everything in it at the end.

#include <string>

class CBenchSite {
public:
    CBenchSite();
    ~CBenchSite();
    CBenchSite(const CBenchSite&) = delete;
    CBenchSite& operator=(const CBenchSite&) = delete;

    // The folder, absolute and without a trailing "/", as the engine holds
    // its root.
    const std::string& Root() const { return m_strRoot; }
    // Writes a file below the folder, making the folders on its way.
    void Write(const std::string& relative, const std::string& content) const;

private:
    std::string m_strRoot;
};
