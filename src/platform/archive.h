#pragma once
// CArchive: the byte format of saved documents. Integers are little-endian;
// a string is a length prefix and that many bytes without terminator: one
// byte below 255, else 0xFF and a 16-bit length below 0xFFFE, else 0xFF,
// 0xFFFF and a 32-bit length. A storing archive collects bytes in memory; a
// loading archive reads from bytes it was given and never reads past them:
// once a read runs short the archive is failed, every later read yields
// zero or empty, and the caller checks IsFailed() at the end.

#include <cstdint>
#include <string>
#include <string_view>

class CArchive {
public:
    enum Mode {
        load,
        store
    };

    // A storing archive with nothing in it.
    CArchive();
    // A loading archive over the bytes (which must outlive it).
    explicit CArchive(std::string_view bytes);

    bool IsStoring() const { return m_mode == store; }
    bool IsFailed() const { return m_bFailed; }

    // Storing.
    void WriteInt32(int32_t value);
    void WriteString(std::string_view text);
    const std::string& Bytes() const { return m_strOut; }

    // Loading.
    int32_t ReadInt32();
    std::string ReadString();
    // Bytes not read yet.
    size_t Remaining() const { return m_in.size() - m_nPos; }

private:
    bool Take(size_t n, std::string_view& out);
    uint32_t ReadLittleEndian(size_t n);
    void WriteLittleEndian(uint32_t value, size_t n);

    Mode m_mode;
    std::string m_strOut;
    std::string_view m_in;
    size_t m_nPos { 0 };
    bool m_bFailed { false };
};
