// The socket class's hold on its descriptor.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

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

TEST_F(AsyncSocketTest, FailuresNameTheConditionsCallersTellApart)
{
    CAsyncSocket listener, second;
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM_TYPE, FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen(5));
    std::string address;
    unsigned port = 0;
    ASSERT_TRUE(listener.GetSockName(address, port));

    CSocketResult taken = second.Create(port, SOCK_STREAM_TYPE, FD_ACCEPT, "127.0.0.1");
    if (taken) // bound again, as SO_REUSEADDR allows; listening is refused
        taken = second.Listen(5);
    EXPECT_FALSE(taken);
    EXPECT_TRUE(taken.AddressInUse()) << "errno " << taken.Errno();
    EXPECT_EQ(taken.Value(), -1);
    second.Close();

    CSocketResult none = listener.AcceptHandle();
    EXPECT_FALSE(none);
    EXPECT_TRUE(none.WouldBlock()) << "errno " << none.Errno();
    EXPECT_FALSE(none.AddressInUse());

    CSocketResult unknown = second.Create(0, SOCK_STREAM_TYPE, FD_ACCEPT, "not an address");
    EXPECT_FALSE(unknown);
    EXPECT_FALSE(unknown.WouldBlock() || unknown.AddressInUse() || unknown.AccessDenied() || unknown.OutOfDescriptors());
    listener.Close();
    second.Close();
}

// A socket that does what it is told when it hears of data or a close.
class ScriptedSocket : public CAsyncSocket {
public:
    std::function<void()> onReceive;
    int nClosedWith { -1 };

protected:
    void OnReceive(int) override
    {
        if (onReceive)
            onReceive();
    }
    void OnClose(int errorCode) override { nClosedWith = errorCode; }
};

TEST_F(AsyncSocketTest, SocketSelectedDuringAPassThatTheSystemWillNotWatchHearsOfAnError)
{
    // A connection is accepted and selected while the loop hands out other
    // notifications, and joins the readiness set only after them. If the
    // set then refuses it, its owner must hear so, not wait for ever.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    TempDir dir;
    int fileFd = open(dir.Write("f", "x").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fileFd, 0);

    ScriptedSocket trigger, refused;
    bool bAttached = false, bTried = false;
    trigger.onReceive = [&] {
        char c;
        (void)trigger.Receive(&c, 1);
        if (!bTried) {
            bTried = true;
            bAttached = static_cast<bool>(refused.Attach(fileFd, FD_READ | FD_CLOSE));
        }
    };
    ASSERT_TRUE(trigger.Attach(pair[0], FD_READ));
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    ASSERT_TRUE(RunUntil([&] { return bTried && (!bAttached || refused.nClosedWith >= 0); }, 2000))
        << "a socket the system refused is left waiting";
    if (bAttached)
        EXPECT_NE(refused.nClosedWith, 0) << "the close tells of an error, not of a peer that shut down";
    else
        close(fileFd);
    refused.Close();
    trigger.Close();
    close(pair[1]);
}

} // namespace
