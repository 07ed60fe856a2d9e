#pragma once
// Byte ranges of a static file: which part of the file a Range header asks
// for. Only one range of bytes is honoured; anything else (other units,
// several ranges, a header that cannot be read) asks for the whole file, as a
// server that knows no ranges would answer.

#include <cstdint>
#include <ctime>
#include <string_view>

struct CByteRange {
    enum Kind {
        Whole,         // no usable range: the whole file, as without the header
        Part,          // bytes m_nFirst to m_nLast, both included
        Unsatisfiable, // the range starts at or beyond the file's end
    };
    Kind m_kind { Whole };
    uint64_t m_nFirst { 0 };
    uint64_t m_nLast { 0 };

    uint64_t Length() const { return m_kind == Part ? m_nLast - m_nFirst + 1 : 0; }
};

// The part of a file of `size` bytes that the value of a Range header asks
// for: "bytes=a-b" (b cut to the file's end), "bytes=a-", or "bytes=-n" for
// the last n bytes.
CByteRange ParseByteRange(std::string_view header, uint64_t size);

// Whether the value of an If-Range header lets a range apply to a file last
// written at `lastWrite`: an empty value does; an HTTP date does when it is
// the file's last-write time to the second; anything else (an entity tag, a
// date that cannot be read) does not, and the whole file is sent.
bool IfRangeHolds(std::string_view ifRange, time_t lastWrite);

// Whether byte ranges are answered at all (the setting ranges=0 turns them
// off); set once at start-up.
extern bool g_bByteRanges;
