#pragma once
// Registration of the server's host name in the system hosts file, so that a
// friendly name such as "Ostrelin" resolves to this machine without a name
// server. The start-up adds the line; the exit takes it out again, but only if
// this run wrote it.

#include <string>
#include <string_view>

// $OSTRELIN_HOSTS_FILE when it is set and not empty, else "/etc/hosts".
std::string GetHostsFilePath();

enum EHostsEntry {
    HOSTS_ENTRY_ADDED,       // this call wrote the line
    HOSTS_ENTRY_PRESENT,     // the name was there already: nothing written
    HOSTS_ENTRY_NOT_WRITTEN, // the file cannot be written (a normal user's /etc/hosts)
};

// Appends "127.0.0.1 <name>" on a line of its own unless the name is already
// present. A missing hosts file is created. Shows no message: the caller
// decides what a file it cannot write means.
EHostsEntry AddHostsEntry(const std::string& strName);

// Takes every line that reads exactly "127.0.0.1 <name>" out of the hosts file
// and keeps every other byte. 0 when done (also when there was nothing to
// take out), 1 when the file could not be read or rewritten; no message either
// way, as this runs at exit. The file is never left truncated or half written,
// and it keeps its permissions.
int RemoveHostsEntry(const std::string& strName);

// The text logic under the two operations above, on the file's content.

// Whether some line, cut at its first "#", holds the name as one of its
// blank-separated fields (case-sensitive): "web" is not present in a line
// for "webserver" only.
bool IsHostNamePresent(std::string_view content, std::string_view name);

// The content without the registration lines of the name.
std::string RemoveHostsLines(std::string_view content, std::string_view name);
