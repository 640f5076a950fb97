/* demo */
#ifdef A
int a = 1; // ‚ ‚¢
#else
int a = 0;
#endif
#if X
x
#endif
#ifndef B
  #define NOT_B
#endif
#if 0
zero
#endif
tail without line end