/*
 * Gives both CGI switches their storage and their starting value, off.
 */
#include "cgi/cgi_globals.h"

bool g_bShowCgi = false;
bool g_bDebugCgi = false;
