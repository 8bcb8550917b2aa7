#pragma once

#include <functional>

// Runs jobs on another thread, in the order they are posted, without waiting for them.
// The application hands the command server one that runs jobs on its main thread; the
// core's tests use a plain thread. Implementations must accept posts from any thread.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::function<void()> job) = 0;
};
