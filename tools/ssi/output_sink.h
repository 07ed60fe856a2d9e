#pragma once
// Where the CGI answer goes: standard output in the program, a string in tests.

#include <string>
#include <string_view>

namespace ssi {

class COutputSink {
public:
    virtual ~COutputSink() = default;
    // False once the output is gone (the reader closed); the caller stops.
    virtual bool Write(std::string_view bytes) = 0;
};

class CStringSink final : public COutputSink {
public:
    bool Write(std::string_view bytes) override
    {
        m_strBytes += bytes;
        return true;
    }
    std::string m_strBytes;
};

// Buffers writes to a descriptor; Flush() must be called at the end.
class CFdSink final : public COutputSink {
public:
    explicit CFdSink(int nFd)
        : m_nFd(nFd) {}
    ~CFdSink() override { Flush(); }
    bool Write(std::string_view bytes) override;
    bool Flush();

private:
    int m_nFd;
    bool m_bFailed { false };
    std::string m_strBuffer;
};

} // namespace ssi
