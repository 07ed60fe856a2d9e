#pragma once
// Process-wide CGI switches, set once by the start-up from the command line
// ("show_cgi", "debug_cgi") and read at every launch and answer.

// Programs write to the server's own terminal instead of to the client.
extern bool g_bShowCgi;
// Every program's output reaches the client as plain text, head included.
extern bool g_bDebugCgi;
