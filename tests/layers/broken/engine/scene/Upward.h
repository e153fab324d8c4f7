#pragma once
// A scene header that reaches up into the renderer.
#include "engine/core/A.h"
#include "engine/render/Drawing.h"
