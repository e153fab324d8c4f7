/*
 * Shifts script archive bytes in memory, writing into a new buffer so that the input stays as it
 * was.
 */
#include "hotupdate/ScriptArchive.h"

#include <vector>

namespace shoal {

engine::Bytes DecodeScriptArchive(const engine::Bytes& stored) {
  if (!stored) return engine::MakeBytes(std::vector<uint8_t>());
  const uint8_t* in = stored->data();
  std::vector<uint8_t> out(stored->size());
  // The cast keeps the low 8 bits of the index: at index 258 a stored 0xFF becomes 0xFF + 2,
  // wrapped to 0x01.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(in[i] + static_cast<uint8_t>(i));
  return engine::MakeBytes(std::move(out));
}

engine::Bytes EncodeScriptArchive(std::string_view plain) {
  std::vector<uint8_t> out(plain.size());
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) - static_cast<uint8_t>(i));
  return engine::MakeBytes(std::move(out));
}

bool IsScriptArchiveName(std::string_view name) {
  return name == "lua.ab" || name == "luadata.ab";
}

}  // namespace shoal
