// Sanitizer settings built into the test programs and, in sanitized builds, the two programs that
// the tests start, so that every way of running them judges alike.

extern "C" const char* __asan_default_options() {
    // A failed allocation must reach the code as std::bad_alloc, as it would without the sanitizer.
    return "detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_may_return_null=1";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

extern "C" const char* __lsan_default_suppressions() {
    // Allocations that the system's font and message-bus libraries keep for the life of the process,
    // and the search path glibc builds from LOCPATH (set by the locale tests).
    return "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:__argz_add_sep\n";
}

extern "C" const char* __tsan_default_options() {
    // A race fails the test that showed it. The longest history keeps the earlier stack of a report
    // restorable, which the suppressions below need.
    return "exitcode=66:second_deadlock_stack=1:history_size=7";
}

extern "C" const char* __tsan_default_suppressions() {
    // Qt is not built with ThreadSanitizer: its mutexes and semaphores are futexes the sanitizer does
    // not see. What Qt allocates and frees under them (the posted-event queue), and a functor that a
    // blocking queued call runs on the receiver's thread and whose end Qt signals back, look unguarded.
    // Qt Gui's own threads (image scaling, the platform's backing store) hand their buffers over the
    // same way.
    return "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n"
           "race:qobjectdefs_impl.h\n";
}
