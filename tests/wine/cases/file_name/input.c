#if LEVEL > 1
high
#else
low
#endif
