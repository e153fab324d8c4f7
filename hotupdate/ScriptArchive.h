#pragma once
// The script archives "lua.ab" and "luadata.ab": bundles of text assets named module name + ".lua",
// stored with every byte shifted down by its index so that a plain zip reader does not open them.
#include <string>
#include <string_view>

#include "engine/io/Bytes.h"

namespace shoal {

// The byte at index i becomes (byte + i) mod 256.
engine::Bytes DecodeScriptArchive(const engine::Bytes& stored);
// The inverse: (byte - i) mod 256; what the content builder writes.
engine::Bytes EncodeScriptArchive(std::string_view plain);

// True for the two names the check unpacks (exact, case-sensitive).
bool IsScriptArchiveName(std::string_view name);

}  // namespace shoal
