// A harness runs millions of short inputs. With AddressSanitizer's default quarantine (256 MB of freed memory held
// back) nearly every allocation lands on a fresh page, and the page faults and fills take most of a run; a small
// quarantine still catches a use after free within one input.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
