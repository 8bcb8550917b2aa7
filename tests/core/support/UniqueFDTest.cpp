/*
 * Checks with the two ends of a pipe that UniqueFD closes the descriptor it owns when it goes, and
 * leaves open one that was released.
 */
#include "core/support/UniqueFD.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// fcntl with F_GETFD fails with EBADF when the number names no open descriptor; another failure
// still counts as open. errno is read only after a failure.
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

TEST(UniqueFDTest, ClosesWhatItOwnsAndNothingItReleased)
{
    int pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipe), 0);
    {
        UniqueFD owned(pipe[0]);
        EXPECT_EQ(owned.get(), pipe[0]);
    }
    EXPECT_FALSE(isOpen(pipe[0]));

    {
        UniqueFD handed(pipe[1]);
        EXPECT_EQ(handed.release(), pipe[1]);
        EXPECT_EQ(handed.get(), -1);
    }
    EXPECT_TRUE(isOpen(pipe[1]));
    ::close(pipe[1]);

    // A failed call's result is held as it is and never closed.
    UniqueFD failed(-1);
    EXPECT_EQ(failed.get(), -1);
}
