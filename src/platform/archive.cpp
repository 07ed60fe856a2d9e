/*
 * Turns integers and strings into bytes and back. Both directions go through one pair of
 * little-endian helpers, so the format doesn't depend on the host's byte order. Reads share a
 * position that only Take moves, and a failure there sticks.
 */
#include "platform/archive.h"

CArchive::CArchive()
    : m_mode(store)
{
}

CArchive::CArchive(std::string_view bytes)
    : m_mode(load)
    , m_in(bytes)
{
}

void CArchive::WriteLittleEndian(uint32_t value, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        m_strOut += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void CArchive::WriteInt32(int32_t value)
{
    WriteLittleEndian(static_cast<uint32_t>(value), 4);
}

void CArchive::WriteString(std::string_view text)
{
    size_t n = text.size();
    // 0xFF can't be a one-byte length because it announces the wider form: 300 bytes of text are
    // preceded by FF 2C 01.
    if (n < 0xFF) {
        WriteLittleEndian(static_cast<uint32_t>(n), 1);
    } else if (n < 0xFFFE) {
        WriteLittleEndian(0xFF, 1);
        WriteLittleEndian(static_cast<uint32_t>(n), 2);
    } else {
        WriteLittleEndian(0xFF, 1);
        WriteLittleEndian(0xFFFF, 2);
        WriteLittleEndian(static_cast<uint32_t>(n), 4);
    }
    m_strOut.append(text);
}

// A short read fails the archive for good: the length it was given is checked
// against what is left before anything is allocated, so a hostile length
// cannot make a huge string.
bool CArchive::Take(size_t n, std::string_view& out)
{
    if (m_bFailed || n > Remaining()) {
        m_bFailed = true;
        out = {};
        return false;
    }
    // The view points into the caller's bytes; nothing is copied here.
    out = m_in.substr(m_nPos, n);
    m_nPos += n;
    return true;
}

uint32_t CArchive::ReadLittleEndian(size_t n)
{
    std::string_view bytes;
    if (!Take(n, bytes))
        return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

int32_t CArchive::ReadInt32()
{
    return static_cast<int32_t>(ReadLittleEndian(4));
}

std::string CArchive::ReadString()
{
    // A failed length read gives 0, but the Take below still fails because the flag is set, so the
    // result is empty.
    uint32_t n = ReadLittleEndian(1);
    if (n == 0xFF) {
        n = ReadLittleEndian(2);
        if (n == 0xFFFF)
            n = ReadLittleEndian(4);
    }
    std::string_view text;
    if (!Take(n, text))
        return {};
    return std::string(text);
}
