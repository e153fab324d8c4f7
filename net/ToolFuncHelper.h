#pragma once
// Finds the device's public IP address from a lookup page and tells whether it is one of the known
// addresses (a device behind one of them counts as on the intranet). Used by scripts only.
#include <string>
#include <string_view>
#include <vector>

namespace shoal {

class ToolFuncHelper {
 public:
  // Overrides of the app's settings `ipLookupUrl` and `intranetAddress` (docs/settings.md); empty
  // values use those settings.
  struct Settings {
    // The lookup page. A URL without a path gets the lookup service's "/static/customercare/yourip.asp".
    std::string lookupUrl;
    std::vector<std::string> knownAddresses;  // dotted IPv4 texts, compared exactly
    long timeoutSeconds = 30;
  };
  static Settings& settings();

  // True when GetPublicIP() equals one of the known addresses. Throws like GetPublicIP.
  static bool CheckIsIntranet();
  // One blocking GET of the lookup page, its body read as GBK, the first address-like text (empty
  // when none). Throws std::runtime_error on a failed request (HTTP errors included) or without GBK.
  static std::string GetPublicIP();

  // The pieces, for tests.
  static std::string LookupUrl();
  static std::vector<std::string> KnownAddresses();
  static std::string DecodeGbk(std::string_view bytes);
  static std::string FirstAddress(const std::string& utf8Text);
};

}  // namespace shoal
