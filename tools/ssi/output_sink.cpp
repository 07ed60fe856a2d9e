/*
 * Gathers output in a buffer and passes it to write() once 64 KiB have piled up or Flush() is
 * called. The first write error is remembered: buffered bytes are then dropped and later calls
 * return false.
 */
#include "output_sink.h"

#include <unistd.h>

#include <cerrno>

namespace ssi {

namespace {
constexpr size_t kFlushBytes = 64 * 1024;
}

bool CFdSink::Write(std::string_view bytes)
{
    if (m_bFailed)
        return false;
    m_strBuffer += bytes;
    return m_strBuffer.size() < kFlushBytes || Flush();
}

bool CFdSink::Flush()
{
    size_t nDone = 0;
    while (!m_bFailed && nDone < m_strBuffer.size()) {
        ssize_t nWritten = write(m_nFd, m_strBuffer.data() + nDone, m_strBuffer.size() - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            m_bFailed = true;
        else
            nDone += static_cast<size_t>(nWritten);
    }
    m_strBuffer.clear();
    return !m_bFailed;
}

} // namespace ssi
