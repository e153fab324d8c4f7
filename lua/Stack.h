#pragma once
// Every conversion between C++ values and the Lua stack at once (tests, tools). A binding file
// includes only the headers of the conversions it uses:
//   lua/StackCore.h        booleans, numbers, enums, strings, value types bound with Class<T>
//   lua/StackObjects.h     engine objects (T*, Ref<T>, shared_ptr<T>)
//   lua/StackContainers.h  optional, vector, map of string keys, variant
//   lua/LuaRef.h           LuaRef, LuaValue, LuaFunction
#include "lua/LuaRef.h"
#include "lua/StackContainers.h"
#include "lua/StackCore.h"
#include "lua/StackObjects.h"
