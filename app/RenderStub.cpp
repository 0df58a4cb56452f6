/*
 * Stands in for the render command: it reports on stderr that render is not available and returns
 * status 1.
 */
#include "app/Commands.h"
#include <cstdio>
int runRender(int, char**) { std::fputs("noisebed: render is not built yet\n", stderr); return 1; }
