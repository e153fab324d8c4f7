#pragma once
// The shell's names for the one UTF-8 decoder (engine/core/Utf8.h).
#include "engine/core/Utf8.h"

namespace shoal {

using engine::DecodeUtf8;
using engine::FindInvalidUtf8;
using engine::ToValidUtf8;
using engine::U32ToUtf8;
using engine::Utf8Char;
using engine::Utf8ToU32;

}  // namespace shoal
