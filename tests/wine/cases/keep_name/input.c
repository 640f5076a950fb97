#if 0
zero
#endif
#if 1
one
#else
not one
#endif
