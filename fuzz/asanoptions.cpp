// Sanitizer options of every harness.
//
// A harness runs millions of short inputs. With AddressSanitizer's default quarantine (256 MB of freed memory held
// back) nearly every allocation lands on a fresh page, and the page faults and fills take most of a run; a small
// quarantine still catches a use after free within one input.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

// The font configuration that the first text laid out loads is kept by the system library for the whole run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
