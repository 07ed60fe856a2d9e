/*
 * Keeps the program's texts in one constant array of numbered entries and finds them by binary
 * search. The search is right only while the numbers strictly rise, so a check at compile time
 * walks the array and stops the build when an entry is out of place or reuses a number. Lookups
 * allocate nothing and change no state. A number without an entry gives an empty view rather than
 * an error, so the caller has to notice a missing text itself.
 */
#include "res/strings.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace res {
namespace {

// Some texts carry structure that must survive an edit. Those declared in res/formats.h are printf
// formats, so a conversion changed here has to change in its Format declaration too. Line feeds
// can separate items: split by ForEachListItem, text 119 gives exe, bat, pl, cgi and a last empty
// item.
struct Entry {
    unsigned id;
    // The length is taken up to the first NUL of the literal, so a text cannot contain one.
    std::string_view text;
};

// Sorted by number; LoadString searches it by halves.
constexpr Entry kTable[] = {
    { 101, "Hit Name" },
    { 102, "In Folder" },
    { 103, "#Hits" },
    { 104, "Time Last Hit" },
    { 105, "Last Refered By" },
    { 106, "Last URL" },
    { 110, "The specified root directory either does not exists or is not a directory." },
    { 111, "CorvaneSystems" },
    { 115, "default.html\ndefault.htm\nindex.html\nindex.htm" },
    { 116, "*.*" },
    { 117, "default.pl\ndefault.exe\ndefault.bat" },
    { 119, "exe\nbat\npl\ncgi\n" },
    { 120, "dll" },
    { 128, "Ostrelin Server\ndefault\nOstrelin\nOstrelin Config Files (*.hsc)\n.hsc\nOstrelin.Document\nOstrelin Document\nHTPC\nOstrelin Config Files" },
    { 200, "200 OK" },
    { 201, "201 Created" },
    { 202, "202 Accepted" },
    { 204, "204 No Content" },
    { 206, "206 Partial Content" },
    { 301, "301 Moved Permanently" },
    { 302, "302 Redirection" },
    { 304, "304 Not Modified" },
    { 400, "400 Bad Request" },
    { 401, "401 Unauthorized" },
    { 403, "403 Forbidden" },
    { 404, "404 Not Found" },
    { 413, "413 Request Entity Too Large" },
    { 416, "416 Range Not Satisfiable" },
    { 500, "500 Internal Server Error" },
    { 501, "501 Not Implemented" },
    { 502, "502 Bad Gateway" },
    { 503, "503 Service Unavailable" },
    { 1000, "Can't start server!" },
    { 1001, "%s (Error! Not Listening!)" },
    { 1002, "Port %d is already in use!\n\nMake sure there is no other applications or instances of Ostrelin running that are already bound to that port." },
    { 1003, "Can't listen on port %d!\n\nMake sure the TCP/IP transport is set up correctly and that no other applications are already listening on that port." },
    { 32771, "View hit documents as large icons" },
    { 32772, "View hit documents as small icons" },
    { 32773, "View hit documents in a list" },
    { 32774, "View details of hit documents" },
    { 32775, "Clear view of all hit documents; reset all counts" },
    { 32776, "Edit the server configuration options" },
    { 32780, "Edit this document" },
    { 32781, "Open this document" },
    { 32783, "Clear this item from the server's tracking view" },
    { 32787, "Restart the server listen connection" },
    { 57344, "Ostrelin Server" },
    { 57345, "Waiting for web accesses..." },
    { 57347, "%m/%d/%y %H:%M:%S" },
    { 57348, "Server Options" },
    { 57349, "%m/%d/%y %H:%M" },
    { 57352, "%a, %d %b %Y %H:%M:%S GMT" },
    { 57353, "MS-MFC-Ostrelin/1.0" },
    { 57354, " Log %Y%m%d.hsl" },
    { 57355, " %03d  \t" },
    { 57356, "%s (http://%s:%d)" },
    { 57357, "Hit Log for %s\n\n" },
    { 57358, "%A, %B %d, %Y" },
    { 57359, "%s (http://%s)" },
    { 57360, "Uptime: 00h 00m" },
    { 57361, "Uptime: %Hh %Mm" },
    { 57362, "Uptime: %Dd %Hh %Mm" },
    { 57600, "Create a new server listening on default settings" },
    { 57601, "Open an existing configuration file" },
    { 57603, "Save the current configuration" },
    { 57604, "Save current configuration under a different name" },
    { 57616, "Open this server configuration file" },
    { 57617, "Open this server configuration file" },
    { 57618, "Open this server configuration file" },
    { 57619, "Open this server configuration file" },
    { 57648, "<html><head><meta charset=\"utf-8\"></head><h1>" },
    { 57649, "</h1><p>\n" },
    { 57650, "<pre> Last Modified       Size %sName\n<hr>\n" },
    { 57651, " %-15s %s <a href=\"%s\">%s%-1s</a>\n" },
    { 57652, " " },
    { 57653, "<hr><h3><a href=\".\">%s Parent Folder</a></h3>\n" },
    { 57654, "<strong>empty</strong>\n" },
    { 57655, " " },
    { 57656, "</pre>\n" },
    { 57657, "<img src=\"/SvrAdmin/Blank.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>" },
    { 57658, "<img src=\"/SvrAdmin/File.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>" },
    { 57659, "<img src=\"/SvrAdmin/Folder.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>" },
    { 57660, "<img src=\"/SvrAdmin/Prev.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>" },
    { 57664, "Display the program's name and version" },
    { 57665, "Quit the server" },
    { 57668, "Failed to load WinSock services!" },
    { 59143, "Uptime: 999d 99h 99m" },
    { 61440, "Save changes to %s?" },
    { 61441, "%s could not be opened: %s." },
    { 61442, "%s is not a valid configuration file." },
    { 61443, "%s could not be saved: %s." },
    { 61444, "No free port found.  Check that TCP/IP is installed." },
    { 61445, "Ports below 1024 need root or the capability CAP_NET_BIND_SERVICE on this system." },
    { 61446, "Ports 80 to 89 need root or the capability CAP_NET_BIND_SERVICE; serving on %d instead." },
    { 61447, "The hosts file %s cannot be written: the server is reached as %s instead." },
    { 61448, "The hostName setting is not a host name (letters, digits, hyphens and dots, 1 to 253 characters): the server keeps the machine's name %s." },
    { 61449, "This Wayland session has no X11 display, and Qt's Wayland plugin (package qt6-wayland) is not installed: the server runs without its window." },
    { 61460, "The folder \"%s\" cannot be served: %s." },
    { 61461, "\"%s\" is not a folder, so it cannot be served." },
    { 61462, "The folder the server was started in can no longer be found (%s): it was deleted or moved.  Start the server in an existing folder, or name one with root=PATH." },
    { 61463, "Choose the folder to serve" },
    { 61464, "The hit log %s cannot be written (%s): hits are not logged until it can be." },
    { 61465, "The browser the server started has ended, and the server ends with it." },
};

// Compares each entry with the one before it. Using >= rather than > rejects equal numbers as
// well: with two entries numbered 404, the search would reach only the first.
constexpr bool IsSorted()
{
    // Starts at 1 so that i - 1 is a valid index. The neighbours 120 and 128 pass; in the reverse
    // order they would return false.
    for (size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].id >= kTable[i].id)
            return false;
    return true;
}
// Without this, a misplaced entry could be missed by the search and its text would come back empty
// at run time.
static_assert(IsSorted(), "the string table must stay sorted by number");

} // namespace

// Searches for the first entry whose number is not below id, then accepts it only on an exact
// match. For 404 that entry is 404 itself; for 405 it is 413, so the result is empty.
std::string_view LoadString(unsigned id)
{
    // lower_bound passes the entry first and the wanted number second, which is why the lambda
    // takes two different types.
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
        [](const Entry& e, unsigned n) { return e.id < n; });
    // The end test must come first: a number above the last entry, 61465, leaves the iterator at
    // the end, where reading its id would go past the table.
    if (it == std::end(kTable) || it->id != id)
        return {};
    // The whole view is followed by the literal's NUL, but a part cut from it, as CommandPrompt
    // does, may not be; copy such a part before using it as a C string.
    return it->text;
}

} // namespace res
