// SPDX-License-Identifier: MIT
// Placeholder until the application lands.
#include "app/Commands.h"
#include <cstdio>
