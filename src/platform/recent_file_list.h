#pragma once
// CRecentFileList: the most recently opened or saved documents, newest first,
// kept in the registry store as texts "File1", "File2", ... under one key.

#include <cstdint>
#include <string>
#include <vector>

class CRecentFileList {
public:
    // The key is a registry location; size is the number of entries kept.
    CRecentFileList(std::string location, size_t size);

    // Replaces the entries by those in the store; missing ones are empty.
    void ReadList();
    // Writes the entries, creating the key when it is missing; empty entries
    // are removed from the store. 0 on success, else the store's error code.
    uint32_t WriteList() const;

    // Puts the path first; an entry for the same path (compared without
    // regard to case) moves up instead of appearing twice, and the oldest
    // entry drops out when the list is full.
    void Add(const std::string& path);
    void Remove(size_t index);

    size_t GetSize() const { return m_entries.size(); }
    const std::string& operator[](size_t index) const { return m_entries[index]; }
    const std::string& Location() const { return m_strLocation; }

private:
    std::string m_strLocation;
    std::vector<std::string> m_entries;
};
