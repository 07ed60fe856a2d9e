/*
 * Keeps a fixed number of paths in memory, newest first, and moves them to and from numbered text
 * values under one registry key. The vector's length is set by the constructor and stays the same;
 * unused slots are empty strings. Adding and removing change memory alone, so a change reaches the
 * store with the next WriteList.
 */
#include "platform/recent_file_list.h"

#include <algorithm>

#include "platform/registry_store.h"
#include "platform/text.h"

namespace {

std::string EntryName(size_t index)
{
    return "File" + std::to_string(index + 1);
}

} // namespace

CRecentFileList::CRecentFileList(std::string location, size_t size)
    : m_strLocation(std::move(location))
    , m_entries(size)
{
}

void CRecentFileList::ReadList()
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        CRegistryValue value;
        m_entries[i].clear();
        if (QueryRegistryValue(m_strLocation, EntryName(i), value) != ERROR_SUCCESS)
            continue;
        if (value.nType != REG_SZ && value.nType != REG_EXPAND_SZ)
            continue;
        std::string& text = value.strData;
        // Stored texts carry their terminating zero in the data, so the entry ends before the
        // first zero; data without one is taken whole.
        m_entries[i] = text.substr(0, text.find('\0'));
    }
    // Keep the filled entries together at the top.
    std::stable_partition(m_entries.begin(), m_entries.end(), [](const std::string& s) { return !s.empty(); });
}

uint32_t CRecentFileList::WriteList() const
{
    bool anyEntry = std::any_of(m_entries.begin(), m_entries.end(), [](const std::string& s) { return !s.empty(); });
    std::vector<std::string> subkeys;
    // The subkey list serves as a test for the key; the names themselves are not used.
    if (!anyEntry && ListRegistrySubkeys(m_strLocation, subkeys) == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS; // nothing to keep and no key to clean: leave the store alone
    if (uint32_t rc = CreateRegistryKey(m_strLocation); rc != ERROR_SUCCESS)
        return rc;
    // The first error is the one returned, but the entries after it are still tried.
    uint32_t result = ERROR_SUCCESS;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        uint32_t rc = ERROR_SUCCESS;
        if (m_entries[i].empty()) {
            rc = DeleteRegistryValue(m_strLocation, EntryName(i));
            if (rc == ERROR_FILE_NOT_FOUND)
                rc = ERROR_SUCCESS;
        } else {
            std::string data = m_entries[i];
            data += '\0';
            rc = SetRegistryValue(m_strLocation, EntryName(i), REG_SZ, data);
        }
        if (rc != ERROR_SUCCESS && result == ERROR_SUCCESS)
            result = rc;
    }
    return result;
}

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty() || m_entries.empty())
        return;
    // With [A, B, C], adding D picks the slot of C, rotates to [C, A, B] and overwrites C: [D, A,
    // B]. A path already listed also takes the new spelling.
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const std::string& s) { return EqualsNoCase(s, path); });
    if (it == m_entries.end())
        it = m_entries.end() - 1;
    // Shift the entries above the slot down by one and put the path first.
    std::rotate(m_entries.begin(), it, it + 1);
    m_entries.front() = path;
}

void CRecentFileList::Remove(size_t index)
{
    if (index >= m_entries.size())
        return;
    // An empty slot is added at the end to keep the vector's length.
    m_entries.erase(m_entries.begin() + static_cast<long>(index));
    m_entries.emplace_back();
}
