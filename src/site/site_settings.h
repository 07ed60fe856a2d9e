#pragma once
// CSiteSettings: what the mapping, the folder listing and the program launch
// read of the server's configuration, as a plain value. They take it instead
// of the server document, so that they can be called, and tested, with a
// value made in one line. The document fills it in when a connection asks,
// so that a change of the configuration applies to the next request.

#include <string>

struct CSiteSettings {
    std::string strRootDir; // absolute, without a trailing "/"
    std::string strServerName;
    unsigned nListeningPort { 0 }; // the port listened on; 0 when not listening
    int nPort { 0 };               // the port configured (0: the system chose one)
    bool bAllowListing { true };
    bool bDisplayIcons { false };
};
