// The sanitizers' settings, compiled into every test program: ctest cannot hand a list of
// variables to tests that are discovered when they run, so the environment would carry only
// the first of them.

extern "C" {

const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=1"; }
const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

// What LeakSanitizer leaves alone: system libraries that keep caches until the process ends, and
// the HEVC encoder, which keeps a block for the life of the process (the tests make HEIC files
// with it).
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:libglib\n"
           "leak:libx265.so\n";
}
}
