// The page-message origin check: the fuzzer's URLs as the page the app opened and as the sender.
// Promises checked: the origin of a URL is stable (an origin is its own origin), a frame is never
// accepted, nothing is accepted before the app opened a page, a sender is accepted only when its
// origin is exactly one the app opened, and a URL without an origin is never accepted.
//
// Input: the opened URL, a NUL byte, then the sender URL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/web/PageOrigin.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = shoal::fuzz::Text(data, size);
  size_t nul = text.find('\0');
  std::string_view opened = text.substr(0, nul);
  std::string_view sender = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);

  engine::PageOriginPolicy policy;
  if (policy.Accepts(sender, true)) __builtin_trap();
  const std::string openedOrigin = engine::UrlOrigin(opened), senderOrigin = engine::UrlOrigin(sender);
  for (const std::string& o : {openedOrigin, senderOrigin})
    if (!o.empty() && o != "file://" && engine::UrlOrigin(o) != o) __builtin_trap();
  policy.Allow(opened);
  if (policy.Accepts(sender, false)) __builtin_trap();
  bool accepted = policy.Accepts(sender, true);
  if (accepted != (!senderOrigin.empty() && senderOrigin == openedOrigin)) __builtin_trap();
  return 0;
}
