// Loading a server configuration (.hsc) from any bytes: the loader never
// reads past the file, a root it resolves is absolute, and a configuration
// it loads in full is saved and loaded back to the same settings.

#include <cstdint>
#include <string>

#include "document/ostrelin_doc.h"
#include "fuzz_check.h"
#include "platform/archive.h"
#include "platform/file_system.h"

namespace {

struct CSettings {
    std::string strRootDir, strRootEntered, strServerName;
    time_t timeStarted;
    int nPort;
    bool bUseServerName, bLogHits, bDisplayIcons, bAllowListing;
    bool operator==(const CSettings&) const = default;
};

CSettings SettingsOf(const COstrelinDoc& doc)
{
    return { doc.m_strRootDir, doc.m_strRootEntered, doc.m_strServerName, doc.m_timeStarted, doc.m_nPort,
        doc.m_bUseServerName, doc.m_bLogHits, doc.m_bDisplayIcons, doc.m_bAllowListing };
}

std::string Saved(COstrelinDoc& doc)
{
    CArchive out;
    doc.Serialize(out);
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    COstrelinDoc doc;
    CArchive in(bytes);
    doc.Serialize(in);
    FUZZ_CHECK(in.Remaining() <= bytes.size());
    if (in.IsFailed())
        return 0;
    // A root that fits a full path is held in full form; a longer one stays
    // as it was entered.
    std::string full;
    if (GetFullPathName(doc.m_strRootEntered, full)) {
        FUZZ_CHECK(!doc.m_strRootDir.empty() && doc.m_strRootDir[0] == '/');
        FUZZ_CHECK(doc.m_strRootDir.size() == 1 || doc.m_strRootDir.back() != '/');
    } else {
        FUZZ_CHECK(doc.m_strRootDir == doc.m_strRootEntered);
    }

    std::string saved = Saved(doc);
    COstrelinDoc reloaded;
    CArchive again(saved);
    reloaded.Serialize(again);
    FUZZ_CHECK(!again.IsFailed() && again.Remaining() == 0);
    FUZZ_CHECK(SettingsOf(reloaded) == SettingsOf(doc));
    FUZZ_CHECK(Saved(reloaded) == saved);
    return 0;
}
