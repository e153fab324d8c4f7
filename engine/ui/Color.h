#pragma once
// The widgets use the engine's one colour type.
#include "engine/core/Color.h"
