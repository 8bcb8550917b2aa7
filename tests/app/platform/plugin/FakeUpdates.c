/* A stand-in update plugin for the tests: counts starts and checks. */
static int starts;
static int checks;
static int controller;

void* sorvane_updates_start(int startNow)
{
    ++starts;
    return startNow ? &controller : 0;
}

void sorvane_updates_check(void* c)
{
    if (c == &controller)
        ++checks;
}

int sorvane_fake_updates_starts(void) { return starts; }
int sorvane_fake_updates_checks(void) { return checks; }
