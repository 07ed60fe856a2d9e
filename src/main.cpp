// The program: the server with its window when one is asked for and a
// display is there, else the server alone on the libuv loop, with no toolkit
// at all (as on a machine without a display or a terminal).

#include <cstdio>
#include <string>

#include "app/ostrelin_app.h"
#include "app/program_info.h"
#include "app/root_folder.h"
#include "document/ostrelin_doc.h"
#include "platform/notice.h"
#include "res/strings.h"
#include "ui/qt_runner.h"
#include "ui/wayland_platform.h"

namespace {

int RunHeadless(COstrelinApp& app)
{
    app.WatchSignals();
    bool started = app.InitInstance();
    if (started) {
        if (COstrelinDoc* pDoc = app.ActiveDocument(); pDoc && pDoc->IsListening()) {
            std::printf("%s serving %s at %s\n", std::string(res::LoadString(AFX_IDS_APP_TITLE)).c_str(),
                pDoc->m_strRootDir.c_str(), app.m_strUrl.c_str());
            std::fflush(stdout);
        }
        app.Run();
    }
    int code = app.ExitInstance();
    app.StopWatchingSignals();
    return started ? code : (code != 0 ? code : 1);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (IsHelpSwitch(argv[i])) {
            std::fputs(HelpText(argv[0]).c_str(), stdout);
            return 0;
        }
        if (IsVersionSwitch(argv[i])) {
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        }
    }
    COstrelinApp app;
    app.m_argc = argc;
    app.m_argv = argv;
    std::optional<std::string> root = FindRootSwitch(argc, argv);
    if (WantsWindow(argc, argv)) {
        EDisplay display = FindDisplay();
        if (display == EDisplay::WAYLAND && !PrepareWaylandWindow())
            AfxNotice(std::string(res::LoadString(IDS_NO_WAYLAND_PLUGIN)));
        else if (display != EDisplay::NONE)
            return RunWithWindow(app, argc, argv, root);
    }
    // Without a window nobody can choose another folder: a folder that
    // cannot be served ends the program before it changes anything.
    std::string error;
    if ((root && !EnterRootFolder(*root, error)) || !WorkingFolderResolves(error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return kExitNoRootFolder;
    }
    return RunHeadless(app);
}
