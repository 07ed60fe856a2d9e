#pragma once
// Process-wide state of the start-up, written only while the program starts
// (before any other thread exists) and only read afterwards. The browser
// choice g_strBrowser lives with the browser code (app/browser.h).

// The port chosen by the port search: the port of every new configuration.
extern int g_nServerPort;
// "show_gui": the main window is shown.
extern bool g_bShowGui;
// The hostName setting asked for a hosts-file registration at start-up.
extern bool g_bHostRegistered;
// This run's AddHostsEntry wrote the name's line. Only then is the line taken
// out at exit: a line that was there before belongs to the user.
extern bool g_bHostEntryAdded;
