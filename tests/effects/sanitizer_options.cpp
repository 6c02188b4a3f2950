// Runs the sanitized effect tests without leak detection, which needs ptrace that containers often deny.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
