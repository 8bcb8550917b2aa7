#pragma once

#include <utility>

#include <unistd.h>

// Owns one file descriptor and closes it when it goes, unless it was released first.
// A negative descriptor (a failed call's result) is held and never closed. Not
// copyable; a move hands the descriptor over. Use from one thread at a time.
class UniqueFD final {
public:
    explicit UniqueFD(int fd)
        : m_fd(fd)
    {
    }
    ~UniqueFD()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFD(const UniqueFD&) = delete;
    UniqueFD& operator=(const UniqueFD&) = delete;
    UniqueFD(UniqueFD&& other) noexcept
        : m_fd(other.release())
    {
    }
    UniqueFD& operator=(UniqueFD&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }

    [[nodiscard]] int get() const { return m_fd; }
    // Hands the descriptor to the caller, who closes it from now on.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};
