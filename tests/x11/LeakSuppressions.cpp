// Qt's xcb platform connects to the session bus for its accessibility bridge, and the
// application of these tests is never destroyed (tests/testkit/X11TestApp.h), so libdbus
// still holds that connection's buffers when the process ends.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
