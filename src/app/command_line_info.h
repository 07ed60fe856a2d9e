#pragma once
// COstrelinCommandLineInfo: the program's own switches on top of the standard
// command line. Each switch is recognised by its text alone, with or without a
// leading "/" or "-", and compared case-sensitively:
//   show_cgi    programs started for CGI requests inherit the terminal
//   debug_cgi   CGI answers are shown for debugging
//   browser=X   the browser to start ("none", "ie", "iexplore", "netscape")
//   show_gui    the main window is shown
//   root=PATH   the folder to serve, entered before the start (root_folder.h)
// Anything else goes to the standard parsing, whose file name is the path of
// a page to open in the browser.

#include "platform/win_app.h"

class COstrelinCommandLineInfo : public CCommandLineInfo {
public:
    void ParseParam(const char* param, bool bFlag, bool bLast) override;
};
