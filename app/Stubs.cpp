// Placeholder until the application lands.
#include "app/Commands.h"
#include <cstdio>
int runApplication(int, char**) { std::fputs("noisebed: the application is not built yet\n", stderr); return 1; }
