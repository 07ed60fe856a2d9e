#pragma once
// The texts of the string table that are printf formats, each declared with
// the types of the values it takes. FormatText converts what the caller
// passes to those types, and refuses to compile a call with another count of
// values or one that would lose information on the way (a long for an int, a
// std::string for a text); the test of the table checks that each text has
// exactly the conversions of its declared types. Together they stand in for
// the compiler's check of a literal format, which a format loaded from the
// table does not get.

#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "res/strings.h"

namespace res {

template <typename... Args>
struct Format {
    unsigned id;
};

inline constexpr Format<const char*> kNotListeningTitle { IDS_NOT_LISTENING_TITLE };           // title
inline constexpr Format<int> kPortInUse { IDS_PORT_IN_USE };                                   // port
inline constexpr Format<int> kCantListen { IDS_CANT_LISTEN };                                  // port
inline constexpr Format<int> kLogLineStatus { IDS_LOG_LINE_STATUS };                           // status code
inline constexpr Format<const char*, const char*, int> kTitleWithPort { IDS_TITLE_WITH_PORT }; // title, host, port
inline constexpr Format<const char*> kLogHeader { IDS_LOG_HEADER };                            // date
inline constexpr Format<const char*, const char*> kTitlePort80 { IDS_TITLE_PORT_80 };          // title, host
inline constexpr Format<const char*> kListColumns { IDS_LIST_COLUMNS };                        // icon
// date, size, link, icon, name; filled entry by entry by AppendFormatted,
// which takes texts only
inline constexpr Format<const char*, const char*, const char*, const char*, const char*> kListEntry { IDS_LIST_ENTRY };
inline constexpr Format<const char*> kListParent { IDS_LIST_PARENT };                                  // icon
inline constexpr Format<const char*> kAskToSave { IDP_ASK_TO_SAVE };                                   // document
inline constexpr Format<const char*, const char*> kFailedToOpenDoc { IDP_FAILED_TO_OPEN_DOC };         // path, reason
inline constexpr Format<const char*> kInvalidFormat { IDP_INVALID_FORMAT };                            // path
inline constexpr Format<const char*, const char*> kFailedToSaveDoc { IDP_FAILED_TO_SAVE_DOC };         // path, reason
inline constexpr Format<int> kServingOnUnprivilegedPort { IDS_SERVING_ON_UNPRIVILEGED_PORT };          // port
inline constexpr Format<const char*, const char*> kHostsFileNotWritten { IDS_HOSTS_FILE_NOT_WRITTEN }; // file, name
inline constexpr Format<const char*> kHostNameInvalid { IDS_HOST_NAME_INVALID };                       // machine name
inline constexpr Format<const char*, const char*> kRootNotFound { IDS_ROOT_NOT_FOUND };                // folder, reason
inline constexpr Format<const char*> kRootNotAFolder { IDS_ROOT_NOT_A_FOLDER };                        // path
inline constexpr Format<const char*> kWorkingFolderGone { IDS_WORKING_FOLDER_GONE };                   // reason
inline constexpr Format<const char*, const char*> kHitLogNotWritten { IDS_HIT_LOG_NOT_WRITTEN };       // file, reason

// Every format above, for the test that holds each text to its types. A
// format declared here and not listed goes unchecked.
inline constexpr std::tuple kAllFormats { kNotListeningTitle, kPortInUse, kCantListen, kLogLineStatus,
    kTitleWithPort, kLogHeader, kTitlePort80, kListColumns, kListEntry, kListParent, kAskToSave,
    kFailedToOpenDoc, kInvalidFormat, kFailedToSaveDoc, kServingOnUnprivilegedPort, kHostsFileNotWritten,
    kHostNameInvalid, kRootNotFound, kRootNotAFolder, kWorkingFolderGone, kHitLogNotWritten };

// A value of type From is taken as a To as brace initialisation takes it:
// no narrowing, no conversion of a class to a pointer.
// clang-format off
template <typename From, typename To>
concept PassesAs = requires(From&& value) { To { std::forward<From>(value) }; };
// clang-format on

// printf of the text with the given number over the values, which the caller
// has converted to the types of its declaration.
std::string FormatTableText(unsigned id, ...);

// clang-format off
template <typename... Args, typename... Passed>
    requires(sizeof...(Args) == sizeof...(Passed) && (PassesAs<Passed, Args> && ...))
std::string FormatText(Format<Args...> format, Passed&&... values)
// clang-format on
{
    return FormatTableText(format.id, Args { std::forward<Passed>(values) }...);
}

} // namespace res
