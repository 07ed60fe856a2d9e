#pragma once
// A test fixture that gives the desktop-integration code a world of its own:
// a temporary folder that is the working folder (for ostrelin.ini), the HOME,
// the XDG folders, the registry store and the hosts file; no display; message
// boxes captured; the browser and autodial globals at their start values.

#include "app/browser.h"
#include "app/proxy_bypass.h"
#include "platform/message_box.h"
#include "platform/x11_windows.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace desktop_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// GIO reads the XDG folders once per process, so its folders are one empty
// folder for the whole test program: the desktop has no default browser.
inline const fs::path& EmptyXdgFolder()
{
    // Removed when the test program exits.
    static const TempDir folder;
    static const fs::path path = folder.Path();
    return path;
}

// A REGEDIT4 value of type REG_EXPAND_SZ holding the text, with the
// terminating zero byte that the registry keeps for it.
inline std::string ExpandableText(const std::string& text)
{
    std::string value = "hex(2):";
    char byte[4];
    for (unsigned char c : text) {
        snprintf(byte, sizeof byte, "%02x,", c);
        value += byte;
    }
    return value + "00";
}

class DesktopSandbox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        m_folder = m_dir.Path();
        fs::create_directories(m_folder / "home");
        fs::create_directories(m_folder / "bin");
        m_previousFolder = fs::current_path();
        fs::current_path(m_folder);

        const fs::path& xdg = EmptyXdgFolder();
        m_environment.Set("HOME", (m_folder / "home").string());
        m_environment.Set("XDG_CONFIG_HOME", xdg.string());
        m_environment.Set("XDG_CONFIG_DIRS", xdg.string());
        m_environment.Set("XDG_DATA_HOME", xdg.string());
        m_environment.Set("XDG_DATA_DIRS", xdg.string());
        m_environment.Set("GIO_USE_VFS", "local");
        m_environment.Set("OSTRELIN_REGISTRY", (m_folder / "registry.reg").string());
        m_environment.Set("OSTRELIN_HOSTS_FILE", (m_folder / "hosts").string());
        m_environment.Set("PATH", (m_folder / "bin").string() + ":/usr/bin:/bin");
        m_environment.Set("DISPLAY", std::nullopt);

        m_previousPresenter = SetMessageBoxPresenter([this](const std::string&, const std::string& text, unsigned) {
            m_messages.push_back(text);
            return IDOK;
        });
        m_previousLister = SetTopLevelWindowLister([this] { return m_windows; });
        ResetGlobals();
    }

    void TearDown() override
    {
        ResetGlobals();
        SetTopLevelWindowLister(m_previousLister);
        SetMessageBoxPresenter(m_previousPresenter);
        m_environment.Restore();
        fs::current_path(m_previousFolder);
    }

    // The settings file of the working folder, section OPTIONS.
    void WriteSettings(const std::string& lines) { WriteFile(m_folder / "ostrelin.ini", "[OPTIONS]\n" + lines); }

    // A registry store of the given REGEDIT4 sections, in a file of its own:
    // the store does not parse an unchanged file again, so a fresh store is a
    // fresh file.
    void UseRegistry(const std::string& sections)
    {
        fs::path path = m_folder / ("registry-" + std::to_string(++m_nRegistries) + ".reg");
        WriteFile(path, "REGEDIT4\n\n" + sections);
        setenv("OSTRELIN_REGISTRY", path.c_str(), 1);
    }

    // An executable shell script in the sandbox's bin folder, which is on PATH.
    fs::path WriteScript(const std::string& name, const std::string& body)
    {
        fs::path path = m_folder / "bin" / name;
        WriteFile(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    TempDir m_dir;
    fs::path m_folder;
    std::vector<std::string> m_messages;
    std::vector<CTopLevelWindow> m_windows;

private:
    static void ResetGlobals()
    {
        g_strBrowser.clear();
        g_browserProcess = CBrowserProcess {};
        g_hNetscapeWnd = 0;
        g_bAutodialChanged = false;
    }

    fs::path m_previousFolder;
    ScopedEnvironment m_environment;
    MessageBoxPresenter m_previousPresenter;
    TopLevelWindowLister m_previousLister;
    int m_nRegistries { 0 };
};

} // namespace desktop_test
