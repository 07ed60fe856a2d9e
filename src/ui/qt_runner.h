#pragma once
// Runs the application with its window: Qt's loop is the main loop and the
// server's libuv loop runs inside it. Returns the program's exit code.

#include <optional>
#include <string>

class COstrelinApp;

// root is the folder of a root= switch (see app/root_folder.h): entered
// before the start, or asked for with a folder chooser when empty.
int RunWithWindow(COstrelinApp& app, int argc, char** argv, const std::optional<std::string>& root);
