#pragma once
// The console's one text of a byte count in binary units ("117.7 MiB").
#include <string>

namespace velk::tree::space {

// One decimal, a trailing ".0" dropped, then the unit of the power of 1024
// the count reaches; 0 or below is "0 B". A count just below a boundary stays
// in the smaller unit ("1024 KiB").
std::string binary_size_text(double bytes);

}  // namespace velk::tree::space
