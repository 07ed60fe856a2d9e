/*
 * Answers questions about registry keys and values held in memory and changes them, between
 * parsing a store file's text and formatting it again. Sections sit in a vector in file order,
 * with an index from lower-case path to position beside it. Lookups of one section go through the
 * index, while questions about subkeys scan the vector, because a key implied only by its subkeys
 * has no index entry. Changes reach a section through SectionFor, which may insert one; that
 * shifts later positions, so the index is rebuilt before anything else uses it.
 */
#include "platform/registry_image.h"

#include "platform/text.h"

#include <unordered_set>

namespace {

constexpr std::string_view kHives[] = { "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS" };

// True when the path names a key below the ancestor (not the ancestor itself).
bool IsBelow(std::string_view path, std::string_view ancestor)
{
    // The size test comes first so that the index stays in range. The backslash test keeps a
    // sibling with a longer name out: "HKEY_USERS\AB" is not below "HKEY_USERS\A", as its
    // character at that place is "B".
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\'
        && EqualsNoCase(path.substr(0, ancestor.size()), ancestor);
}

bool HasLineEnd(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

bool IsRegistryHive(std::string_view name)
{
    for (std::string_view hive : kHives) {
        if (name == hive)
            return true;
    }
    return false;
}

std::optional<CRegistryImage> CRegistryImage::Parse(std::string_view text, CRegistryParseError& error)
{
    std::optional<CRegistryKeys> keys = ParseRegistryText(text, error);
    if (!keys)
        return std::nullopt;
    CRegistryImage image;
    image.m_keys = std::move(keys->keys);
    image.m_sectionIndex = std::move(keys->positions);
    return image;
}

std::string CRegistryImage::Format() const
{
    return FormatRegistryText(m_keys);
}

// The pointer goes into m_keys, so it holds only until a section is inserted.
CRegistryKey* CRegistryImage::FindSection(std::string_view path)
{
    auto it = m_sectionIndex.find(ToLower(path));
    return it == m_sectionIndex.end() ? nullptr : &m_keys[it->second];
}

void CRegistryImage::IndexSections()
{
    m_sectionIndex.clear();
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_sectionIndex.emplace(ToLower(m_keys[i].strPath), i);
}

const CRegistryKey* CRegistryImage::FindSection(std::string_view path) const
{
    return const_cast<CRegistryImage*>(this)->FindSection(path);
}

bool CRegistryImage::KeyExists(std::string_view path) const
{
    // A hive exists even in an empty image, with no section to show for it.
    if (IsRegistryHive(path))
        return true;
    for (const CRegistryKey& key : m_keys) {
        if (EqualsNoCase(key.strPath, path) || IsBelow(key.strPath, path))
            return true;
    }
    return false;
}

const CRegistryValue* CRegistryImage::FindValue(std::string_view path, std::string_view name) const
{
    const CRegistryKey* pKey = FindSection(path);
    // A key that exists only through its subkeys has no section and so no values; the caller gets
    // null as for a missing key.
    if (!pKey)
        return nullptr;
    for (const CRegistryValue& value : pKey->values) {
        if (EqualsNoCase(value.strName, name))
            return &value;
    }
    return nullptr;
}

std::vector<std::string> CRegistryImage::Subkeys(std::string_view path) const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen; // in lower case
    for (const CRegistryKey& key : m_keys) {
        if (!IsBelow(key.strPath, path))
            continue;
        // For the path "HKEY_USERS\A" and the section "HKEY_USERS\A\B\C" the rest is "B\C" and the
        // child "B". The first spelling met is the one returned.
        std::string_view rest = std::string_view(key.strPath).substr(path.size() + 1);
        std::string_view child = rest.substr(0, rest.find('\\'));
        if (!child.empty() && seen.insert(ToLower(child)).second)
            names.emplace_back(child);
    }
    return names;
}

// The section of an existing key, made when only its subkeys have sections.
// A new section goes where it keeps the file in tree order: before the first
// subkey's section, else after the last section inside the nearest existing
// key above it.
CRegistryKey& CRegistryImage::SectionFor(std::string_view path)
{
    if (CRegistryKey* pKey = FindSection(path))
        return *pKey;
    // The size doubles as the mark for "no subkey has a section", since a found index is always
    // smaller.
    size_t position = m_keys.size();
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (IsBelow(m_keys[i].strPath, path)) {
            position = i;
            break;
        }
    }
    if (position == m_keys.size()) {
        std::string_view ancestor = path;
        // Climbs one name at a time and stops at the first key that exists, at the latest at a
        // correctly spelled hive. If that hive has no sections, the position stays at the end.
        while (ancestor.find('\\') != std::string_view::npos) {
            ancestor = ancestor.substr(0, ancestor.rfind('\\'));
            if (!IsRegistryHive(ancestor) && !KeyExists(ancestor))
                continue;
            // No break here, as the last match counts: with sections A, A\X and B under one hive,
            // a new A\Y matches 0 and 1, so it goes to position 2, before B.
            for (size_t i = 0; i < m_keys.size(); ++i) {
                if (EqualsNoCase(m_keys[i].strPath, ancestor) || IsBelow(m_keys[i].strPath, ancestor))
                    position = i + 1;
            }
            break;
        }
    }
    m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(position), CRegistryKey { std::string(path), {} });
    IndexSections();
    return m_keys[position];
}

uint32_t CRegistryImage::SetValue(std::string_view path, std::string_view name, uint32_t type, std::string_view data)
{
    // Checked before SectionFor, so that a refused name leaves no new section behind.
    if (HasLineEnd(name))
        return ERROR_INVALID_PARAMETER;
    CRegistryKey& key = SectionFor(path);
    for (CRegistryValue& value : key.values) {
        if (EqualsNoCase(value.strName, name)) {
            value.nType = type;
            value.strData = data;
            return ERROR_SUCCESS;
        }
    }
    key.values.push_back(CRegistryValue { std::string(name), type, std::string(data) });
    return ERROR_SUCCESS;
}

uint32_t CRegistryImage::DeleteValue(std::string_view path, std::string_view name)
{
    CRegistryKey* pKey = FindSection(path);
    if (!pKey)
        return ERROR_FILE_NOT_FOUND;
    for (auto it = pKey->values.begin(); it != pKey->values.end(); ++it) {
        if (EqualsNoCase(it->strName, name)) {
            // The section stays even when its last value goes, so the key still exists.
            pKey->values.erase(it);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

uint32_t CRegistryImage::CreateKey(std::string_view path)
{
    if (HasLineEnd(path) || path.find("\\\\") != std::string_view::npos || path.empty() || path.back() == '\\')
        return ERROR_BAD_PATHNAME;
    // Without this test, a key implied by its subkeys would gain a section of its own. Missing
    // parents need none: the new section makes KeyExists true for them.
    if (!KeyExists(path))
        SectionFor(path);
    return ERROR_SUCCESS;
}
