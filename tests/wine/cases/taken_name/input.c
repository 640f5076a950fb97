#ifdef A
#else
not a
#endif
