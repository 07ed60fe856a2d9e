// The If-Modified-Since reader on any bytes: it never fails otherwise than
// by giving nothing, and a date it reads survives being written and read
// again.

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "http/http_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<time_t> moment = ParseHttpDate(text);
    // Years 1000 to 9999 are what the fixed-width layout can hold with four
    // year digits; earlier years are written with fewer digits, which no
    // reader of the layout can take back.
    if (moment && *moment >= -30610224000LL && *moment <= 253402300799LL) {
        std::string written = FormatHttpDate(*moment);
        FUZZ_CHECK(written.size() == 29);
        std::optional<time_t> again = ParseHttpDate(written);
        FUZZ_CHECK(again && *again == *moment);
    }
    return 0;
}
