// The include program's directive tokenizer on any page, with small caps so
// that the fuzzer reaches them: every token stays within the caps, and the
// text tokens are bytes of the page.

#include <cstdint>
#include <string>

#include "directive_parser.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view page(reinterpret_cast<const char*>(data), size);
    ssi::CParserLimits limits;
    limits.m_nMaxDirectiveBytes = 512;
    limits.m_nMaxCommandBytes = 12;
    limits.m_nMaxNameBytes = 16;
    limits.m_nMaxValueBytes = 128;
    limits.m_nMaxAttributes = 6;

    size_t textBytes = 0;
    for (const ssi::CToken& token : ssi::TokenizeSsi(page, limits)) {
        switch (token.m_nKind) {
        case ssi::ETokenKind::Text:
            FUZZ_CHECK(!token.m_strText.empty());
            FUZZ_CHECK(page.find(token.m_strText) != std::string_view::npos);
            textBytes += token.m_strText.size();
            break;
        case ssi::ETokenKind::Directive:
            FUZZ_CHECK(token.m_strText.size() <= limits.m_nMaxCommandBytes);
            FUZZ_CHECK(token.m_attributes.size() <= limits.m_nMaxAttributes);
            for (const ssi::CAttribute& attribute : token.m_attributes) {
                FUZZ_CHECK(attribute.m_strName.size() <= limits.m_nMaxNameBytes);
                FUZZ_CHECK(attribute.m_strValue.size() <= limits.m_nMaxValueBytes);
            }
            break;
        case ssi::ETokenKind::Malformed:
            FUZZ_CHECK(token.m_attributes.empty());
            break;
        }
    }
    FUZZ_CHECK(textBytes <= page.size());
    return 0;
}
