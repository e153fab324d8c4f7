// Keeps the generated settings header part of the shell library's build.
#include "shoal/BuildSettings.h"
