// The registry store's parser on any file bytes: it parses or reports a
// line within the file, and what it parses it writes out in a form that
// parses again to the same text.

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CRegistryParseError error;
    std::optional<CRegistryImage> image = CRegistryImage::Parse(text, error);
    if (!image) {
        FUZZ_CHECK(error.nLine >= 1);
        FUZZ_CHECK(!error.strReason.empty());
        return 0;
    }
    std::string written = image->Format();
    CRegistryParseError againError;
    std::optional<CRegistryImage> again = CRegistryImage::Parse(written, againError);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->Format() == written);
    FUZZ_CHECK(again->Keys().size() == image->Keys().size());
    return 0;
}
