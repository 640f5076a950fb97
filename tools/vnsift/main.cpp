// STUB: the command-line tool, filled in shortly.
int main() { return 0; }
