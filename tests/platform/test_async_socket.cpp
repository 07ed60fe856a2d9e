// The socket class's hold on its descriptor.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/async_socket.h"
#include "support/loop_fixture.h"
#include "support/temp_dir.h"

namespace {

class AsyncSocketTest : public LoopFixture {};

TEST_F(AsyncSocketTest, FailedAttachLeavesTheDescriptorWithTheCaller)
{
    // The readiness set refuses a regular file, as it may refuse a socket
    // when the system is short of memory.
    TempDir dir;
    int fd = open(dir.Write("f", "x").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        CAsyncSocket socket;
        EXPECT_FALSE(socket.Attach(fd, FD_READ | FD_CLOSE));
        EXPECT_EQ(socket.Handle(), -1);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << "the socket closed a descriptor it did not take";
    close(fd);
}

} // namespace
