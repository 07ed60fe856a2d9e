// The Range reader on any bytes and any file size: a part it gives lies
// within the file, and written back as a header it reads the same.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "http/byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes give the file's size, small or beyond 4 GiB, up to
    // the largest a file can have.
    uint64_t fileSize = 0;
    size_t taken = size < sizeof fileSize ? size : sizeof fileSize;
    std::memcpy(&fileSize, data, taken);
    fileSize &= INT64_MAX;
    if (taken > 0 && data[0] & 1)
        fileSize %= 4096;
    std::string_view header(reinterpret_cast<const char*>(data) + taken, size - taken);

    CByteRange range = ParseByteRange(header, fileSize);
    if (range.m_kind == CByteRange::Part) {
        FUZZ_CHECK(range.m_nFirst <= range.m_nLast);
        FUZZ_CHECK(range.m_nLast < fileSize);
        FUZZ_CHECK(range.Length() >= 1 && range.Length() <= fileSize);
        std::string again = "bytes=" + std::to_string(range.m_nFirst) + "-" + std::to_string(range.m_nLast);
        CByteRange same = ParseByteRange(again, fileSize);
        FUZZ_CHECK(same.m_kind == CByteRange::Part && same.m_nFirst == range.m_nFirst && same.m_nLast == range.m_nLast);
    }
    return 0;
}
