#ifdef A
yes
#endif
// •ÏX
