// Compiled into every program of a sanitized build. LeakSanitizer reports, and at times crashes
// on, the embedded database engine's own allocations and threads at exit; every other
// AddressSanitizer check stays on.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
