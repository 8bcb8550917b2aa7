/*
 * Ends the process on a wrong-thread call, after naming the function on standard error.
 */
#include "core/support/ThreadChecker.h"

#include <cstdio>
#include <cstdlib>

void ThreadChecker::check(const char* function) const
{
    if (isCurrent())
        return;
    std::fprintf(stderr, "sorvane: %s called on a thread other than its object's own\n", function);
    std::abort();
}
