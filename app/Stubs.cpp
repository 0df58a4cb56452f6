// Placeholders until the application and the renderer land.
#include "app/Commands.h"
#include <cstdio>
int runApplication(int, char**) { std::fputs("noisebed: the application is not built yet\n", stderr); return 1; }
int runRender(int, char**) { std::fputs("noisebed: render is not built yet\n", stderr); return 1; }
