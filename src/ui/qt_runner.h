#pragma once
// Runs the application with its window: Qt's loop is the main loop and the
// server's libuv loop runs inside it. Returns the program's exit code.

class COstrelinApp;

int RunWithWindow(COstrelinApp& app, int argc, char** argv);
