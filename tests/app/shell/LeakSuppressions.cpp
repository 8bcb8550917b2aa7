// The delegate's tests share an application that is never destroyed
// (tests/testkit/QtTestApp.h), so fontconfig still holds the patterns of the fonts the
// cards and the setup window laid text out with when the process ends.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
