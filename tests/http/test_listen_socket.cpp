// The listening socket when accepting fails for a reason of its own.

#include <gtest/gtest.h>

#include "http/listen_socket.h"
#include "support/loop_fixture.h"

namespace {

class ListenSocketTest : public LoopFixture {};

struct ReachableListenSocket : CListenSocket {
    ReachableListenSocket()
        : CListenSocket(nullptr)
    {
    }
    using CListenSocket::OnAccept;
};

TEST_F(ListenSocketTest, ErrorOfTheListenerPausesAcceptingInsteadOfSpinning)
{
    // A socket that was never put to listen fails every accept at once.
    ReachableListenSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_STREAM_TYPE, FD_ACCEPT, "127.0.0.1"));
    socket.OnAccept(0);
    EXPECT_EQ(socket.SelectedEvents(), 0) << "accepting pauses";
    EXPECT_TRUE(RunUntil([&] { return socket.SelectedEvents() == FD_ACCEPT; }, 2000)) << "and resumes";
    socket.Close();
}

} // namespace
