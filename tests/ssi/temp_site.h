#pragma once
// A throw-away site folder for the include processor's tests.

#include <string>

#include "support/temp_dir.h"

// The root is the folder "site" inside a temporary folder, so that files can
// be put beside the root too.
class CTempSite {
public:
    // Writes a file below the root folder ("../x" lands beside it).
    void Write(const std::string& strRelative, const std::string& strContent) const
    {
        m_dir.Write("site/" + strRelative, strContent);
    }

    const std::string& Root() const { return m_strRoot; }

private:
    TempDir m_dir;
    std::string m_strRoot { m_dir.MakeDir("site") };
};
