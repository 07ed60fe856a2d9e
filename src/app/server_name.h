#pragma once
// The name the server is reached under, settled once at start-up from the
// hostName setting: the machine's own name for "default" (or an empty value),
// else the configured name, made to resolve here through the hosts file. A
// user who may not write the hosts file gets NAME.localhost instead, which
// browsers and systemd's resolver map to the loopback address by themselves
// (RFC 6761). A setting that is not a host name is refused, so that no blank
// or control byte can reach the hosts file or the URL.

#include <string>
#include <string_view>

struct CServerNameChoice {
    std::string strName;        // what the URL, the window title and SERVER_NAME use
    bool bRegistered { false }; // the setting named a host of its own
    bool bEntryAdded { false }; // this run wrote the hosts line, to be taken out at exit
    std::string strNotice;      // one line for the user when the setting could not be followed
};

// Letters, digits, hyphens and dots, 1 to 253 characters.
bool IsValidHostName(std::string_view name);

// The configured name in lower case with ".localhost" appended; a name that
// is under "localhost" already only goes to lower case.
std::string LocalhostName(std::string_view name);

// Decides the name, adding the hosts line where the setting asks for one.
CServerNameChoice ChooseServerName(const std::string& setting, const std::string& machineName);
