#pragma once
// The one MD5 and hexadecimal helper of the shell: file digests of the manifest (upper case, as the
// content builder writes them), the scripts' text digests and key dumps (lower case).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Bytes.h"

namespace shoal {

enum class HexCase { Upper, Lower };

std::string ToHex(const uint8_t* data, size_t size, HexCase letters);
// 0..15 for a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);
// Two digits per byte, either case; none for an odd length or a character that is not a digit.
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex);

// MD5 over OpenSSL's default provider; a null buffer digests as empty.
std::string MD5Hex(const uint8_t* data, size_t size, HexCase letters = HexCase::Upper);
std::string MD5Hex(const engine::Bytes& data, HexCase letters = HexCase::Upper);

}  // namespace shoal
