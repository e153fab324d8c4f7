#pragma once
// Numbers on the loading screen: a fixed number of decimals ("#0.00", "#0.0"), read back as a
// number and printed in shortest form, so 1.50 shows as 1.5 and 2.00 as 2.
#include <string>

namespace shoal {

std::string FormatShortest(double value, int decimals);
// bytes / 1024 / 1024 with two decimals, in shortest form.
std::string FormatMB(double bytes);

}  // namespace shoal
