/*
 * Prints a few fixed lines, picked by macros during preprocessing.
 */
#include <stdio.h>

#ifdef LEGACY
static void old_path(void) { puts("legacy"); }
#endif

int main(void)
{
#if defined(FEATURE_X) && LEVEL >= 2
    puts("feature x, level 2");
#elif defined(UNKNOWN_FLAG)
    puts("unknown flag");
#else
    puts("plain");
#endif
#ifndef LEGACY
    puts("modern");
#endif
#if PLATFORM_WINDOWS
    /* An undefined PLATFORM_WINDOWS counts as 0 here, dropping this line. */
    puts("windows");
#endif
    return 0;
}
