/*
 * Makes a uniquely named folder in the system's temporary folder, with the site's root one level
 * below it, and removes both at the end. The extra level gives tests a place outside the root that
 * is still cleaned up.
 */
#pragma once
// A throw-away site folder for the include processor's tests.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CTempSite {
public:
    CTempSite()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "ssi-test-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // buffer.
        if (mkdtemp(strTemplate.data()))
            m_strBase = strTemplate;
        m_strRoot = m_strBase + "/site";
        std::filesystem::create_directories(m_strRoot);
    }
    ~CTempSite()
    {
        // With an error code remove_all reports failures without throwing, as a destructor must
        // not throw.
        std::error_code error;
        if (!m_strBase.empty())
            std::filesystem::remove_all(m_strBase, error);
    }
    // A copy would delete the folder while the other object still uses it.
    CTempSite(const CTempSite&) = delete;
    CTempSite& operator=(const CTempSite&) = delete;

    // Writes a file below the root folder ("../x" lands beside it).
    void Write(const std::string& strRelative, const std::string& strContent) const
    {
        std::filesystem::path path = std::filesystem::path(m_strRoot) / strRelative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << strContent;
    }

    const std::string& Root() const { return m_strRoot; }

private:
    std::string m_strBase;
    std::string m_strRoot;
};
