#pragma once
// The string table: every user-visible text, name list and HTML fragment of the
// server, each under its own number. Status codes double as numbers: string 404
// is "404 Not Found".

#include <string>
#include <string_view>

namespace res {

// Returns the text with the given number, or an empty view when the table has
// none. The texts live for the whole run of the program.
std::string_view LoadString(unsigned id);

// Splits a name list (items separated by line feeds) into its items; a final
// line feed yields a last, empty item, which matches nothing.
template <typename F>
void ForEachListItem(std::string_view list, F&& f)
{
    size_t start = 0;
    for (;;) {
        size_t nl = list.find('\n', start);
        if (nl == std::string_view::npos) {
            f(list.substr(start));
            return;
        }
        f(list.substr(start, nl - start));
        start = nl + 1;
    }
}

} // namespace res

// Numbers used by name in the code.
enum : unsigned {
    IDS_COLUMN_NAME = 101, // the six column headings of the hit list, in order
    IDS_COLUMN_URL = 106,
    IDS_ROOTDIR_INVALID = 110,
    IDS_COMPANY_KEY = 111,
    IDS_DEFAULT_PAGES = 115,
    IDS_LIST_PATTERN = 116,
    IDS_DEFAULT_PROGRAMS = 117,
    IDS_PROGRAM_EXTENSIONS = 119,
    IDS_DLL_EXTENSION = 120,
    IDR_MAINFRAME = 128,
    IDS_CANT_START_SERVER = 1000,
    IDS_NOT_LISTENING_TITLE = 1001,
    IDS_PORT_IN_USE = 1002,
    IDS_CANT_LISTEN = 1003,
    ID_VIEW_LARGEICON = 32771,
    ID_VIEW_SMALLICON = 32772,
    ID_VIEW_LIST = 32773,
    ID_VIEW_DETAILS = 32774,
    ID_VIEW_CLEAR = 32775,
    ID_SERVER_PROPERTIES = 32776,
    ID_HIT_EDIT = 32780,
    ID_HIT_OPEN = 32781,
    ID_HIT_CLEAR = 32783,
    ID_SERVER_RESTART = 32787,
    AFX_IDS_APP_TITLE = 57344,
    AFX_IDS_IDLEMESSAGE = 57345,
    IDS_LOG_TIME_FORMAT = 57347,
    IDS_OPTIONS_CAPTION = 57348,
    IDS_LISTING_DATE_FORMAT = 57349,
    IDS_HTTP_DATE_FORMAT = 57352,
    IDS_SERVER_SOFTWARE = 57353,
    IDS_LOG_FILE_NAME = 57354,
    IDS_LOG_LINE_STATUS = 57355,
    IDS_TITLE_WITH_PORT = 57356,
    IDS_LOG_HEADER = 57357,
    IDS_LOG_HEADER_DATE = 57358,
    IDS_TITLE_PORT_80 = 57359,
    IDS_UPTIME_NONE = 57360,
    IDS_UPTIME_HOURS = 57361,
    IDS_UPTIME_DAYS = 57362,
    IDS_LIST_HEAD_OPEN = 57648,
    IDS_LIST_HEAD_CLOSE = 57649,
    IDS_LIST_COLUMNS = 57650,
    IDS_LIST_ENTRY = 57651,
    IDS_LIST_ROOT_SPACE = 57652,
    IDS_LIST_PARENT = 57653,
    IDS_LIST_EMPTY = 57654,
    IDS_LIST_END_SPACE = 57655,
    IDS_LIST_PRE_END = 57656,
    IDS_ICON_BLANK = 57657,
    IDS_ICON_FILE = 57658,
    IDS_ICON_FOLDER = 57659,
    IDS_ICON_PREV = 57660,
    IDS_SOCKETS_INIT_FAILED = 57668,
    ID_INDICATOR_UPTIME = 59143,
    IDP_ASK_TO_SAVE = 61440,
    IDP_FAILED_TO_OPEN_DOC = 61441,
    IDP_INVALID_FORMAT = 61442,
    IDP_FAILED_TO_SAVE_DOC = 61443,
    IDS_NO_FREE_PORT = 61444,
    IDS_PORT_NEEDS_PRIVILEGE = 61445,
    IDS_SERVING_ON_UNPRIVILEGED_PORT = 61446,
    IDS_HOSTS_FILE_NOT_WRITTEN = 61447,
    IDS_HOST_NAME_INVALID = 61448,
    IDS_NO_WAYLAND_PLUGIN = 61449,
    IDS_ROOT_NOT_FOUND = 61460,
    IDS_ROOT_NOT_A_FOLDER = 61461,
    IDS_WORKING_FOLDER_GONE = 61462,
    IDS_CHOOSE_ROOT = 61463,
    IDS_HIT_LOG_NOT_WRITTEN = 61464,
    IDS_BROWSER_GONE = 61465,
};
