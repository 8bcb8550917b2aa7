#pragma once

#include <thread>

// Remembers the thread that made it and answers whether the caller is on that thread.
// Classes whose header says "main thread only" (or any one thread) hold one through
// SORVANE_THREAD_CHECKER and assert it with SORVANE_CHECK_THREAD at their entry points.
// In release builds (NDEBUG) both macros compile to nothing: no member, no check.
// A failed check prints the function and aborts; nothing here throws.
class ThreadChecker final {
public:
    ThreadChecker() = default;

    [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == m_owner; }

    // Aborts with a line naming `function` when the caller is on another thread.
    void check(const char* function) const;

private:
    std::thread::id m_owner = std::this_thread::get_id();
};

#if defined(NDEBUG)
#define SORVANE_THREAD_CHECKER(name) static_assert(true, "")
#define SORVANE_CHECK_THREAD(name) static_cast<void>(0)
#else
#define SORVANE_THREAD_CHECKER(name) ThreadChecker name
#define SORVANE_CHECK_THREAD(name) (name).check(__func__)
#endif
