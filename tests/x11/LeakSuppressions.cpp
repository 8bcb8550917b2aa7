// Qt's xcb platform connects to the session bus for its accessibility bridge, and the
// application of these tests is never destroyed (tests/testkit/X11TestApp.h), so libdbus
// still holds that connection's buffers when the process ends; fontconfig likewise keeps
// the patterns of the fonts that windows drew text with.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
