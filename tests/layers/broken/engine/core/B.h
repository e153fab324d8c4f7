#pragma once
#include "engine/core/A.h"
