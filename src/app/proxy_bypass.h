#pragma once
// Exempting the server's host name from the browsers' proxies (Internet
// Explorer's ProxyOverride, Netscape's No_Proxy and every Netscape profile's
// prefs.js), and switching Internet Explorer's autodial off while the server
// runs. The exemptions are permanent; only autodial is restored at exit.

#include <cstdint>
#include <string>
#include <string_view>

// Set when the start-up switched autodial off; RestoreAutodial acts only then.
extern bool g_bAutodialChanged;

// Whether the name is an entry of the list: the list wrapped in one separator
// on each side holds the name wrapped the same way (case-sensitive).
bool IsInSeparatedList(std::string_view list, std::string_view name, char separator);

// Appends the name, after a separator when the list is not empty, unless it is
// an entry already. True when the list changed.
bool AddToSeparatedList(std::string& list, std::string_view name, char separator);

enum EPrefsEdit {
    PREFS_UNCHANGED, // The name is in the preference's list already.
    PREFS_CHANGED,   // The new content is in newContent.
    PREFS_MALFORMED, // A preference line without a comma or a quoted list.
};

// Adds the name to the preference "network.proxy.no_proxies_on" of a prefs.js
// content, or appends the preference, on a line of its own, with the name alone.
EPrefsEdit EditPrefsContent(std::string_view content, std::string_view name, std::string& newContent);

// Puts the number into the first four bytes of a registry value, least
// significant first, keeping the value's length. False, and the value
// untouched, when it is shorter than four bytes.
bool PutRegistryNumber(std::string& data, uint32_t number);

// Adds the name to the proxy exceptions and switches autodial off when the
// settings allow it. Failures are skipped silently; returns 0.
int SetProxyBypass(const std::string& strName);

// Adds the name to the proxy exceptions of one prefs.js. When it changes, the
// old file stays beside it with ".bak" appended and the new one replaces it in
// one rename, with the old file's permissions. 0 when the file was processed
// (changed or not), 1 when it could not be read, was malformed or could not be
// replaced; the file is unchanged then, and no ".NEW" file is left behind.
int AddPrefsBypass(const std::string& strPrefsPath, const std::string& strName);

// Switches autodial back on when the start-up switched it off; returns 0.
int RestoreAutodial();
