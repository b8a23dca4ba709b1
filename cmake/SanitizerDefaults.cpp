// The sanitizers' defaults for every program of a sanitized build (VELMI_SANITIZE); options given in
// ASAN_OPTIONS at run time come after these and win.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    // GCC 12's runtime, hooked on __tls_get_addr, now and then takes a block of dynamic thread-local
    // storage (of a library loaded at run time, such as the GL driver) for one with a glibc 2.19 header,
    // reads a range from the words before it and dies scanning that range in the leak check at exit
    // ("Tracer caught signal 11" in ScanRangeForPointers). Unhooked, the leak check still sees what
    // those blocks point to: glibc allocates them on the heap, reachable from the thread's own storage.
    return "intercept_tls_get_addr=0";
}
