// A program that only includes the script interpreter's header and does nothing else: the
// interpreter's start-up applies WUXCONFIG and reports a bad value in it on standard error.
#include "wuxscript/wux.h"

int main() { return 0; }
