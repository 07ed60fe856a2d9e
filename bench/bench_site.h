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
    // Dates every folder an hour back, as in a site copied a while ago: a
    // folder changed in the last moments is read again on every lookup of a
    // name without regard to case, which is not what a site's visitors meet.
    void AgeFolders() const;

private:
    std::string m_strRoot;
};
