/*
 * Points descriptor 2 at a file and keeps a duplicate of the old one to restore.
 */
#include "support/stderr_capture.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "support/temp_dir.h"

StandardErrorCapture::StandardErrorCapture(const std::string& path)
    : m_strPath(path)
{
    // Text buffered earlier still goes to the old target.
    std::fflush(stderr);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    m_nSaved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

std::string StandardErrorCapture::Stop()
{
    // -1 means nothing to restore.
    if (m_nSaved >= 0) {
        std::fflush(stderr);
        dup2(m_nSaved, STDERR_FILENO);
        close(m_nSaved);
        m_nSaved = -1;
    }
    return ReadFile(m_strPath);
}
