#pragma once
// Two core headers that include each other.
#include "engine/core/B.h"
