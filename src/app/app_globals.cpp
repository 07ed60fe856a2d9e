/*
 * Defines the start-up state; DefaultServerPort returns the port, 0 until set.
 */
#include "app/app_globals.h"

#include "document/ostrelin_doc.h"

int g_nServerPort = 0;
bool g_bShowGui = false;
bool g_bHostRegistered = false;
bool g_bHostEntryAdded = false;

int DefaultServerPort()
{
    return g_nServerPort;
}
