#pragma once
// The folder the program serves. It is the working folder, as when the
// program is started in a terminal; the switch root=PATH (with or without a
// leading "/" or "-") makes PATH the working folder first, before anything
// reads it, so that ostrelin.ini, the hit logs and the default root folder are
// those of PATH. A desktop's menu passes "root=" with nothing behind it when
// it was given no folder: then the window asks for one.

#include <optional>
#include <string>

// The PATH of the last root= switch ("" for "root=" alone), or nothing when
// the arguments have none.
std::optional<std::string> FindRootSwitch(int argc, const char* const* argv);

// Makes PATH the working folder. False, with the text to show, when PATH does
// not exist, is not a folder, or cannot be entered.
bool EnterRootFolder(const std::string& path, std::string& error);

// False, with the text to show, when the full path of the working folder
// cannot be made: it was deleted or moved behind the program, which would
// then serve nothing under a name that resolves nowhere.
bool WorkingFolderResolves(std::string& error);

// The exit status of a start that had no folder to serve.
inline constexpr int kExitNoRootFolder = 2;
