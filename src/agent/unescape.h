#pragma once
// The clean-up of agent output before it is shown or logged: the agent often
// returns a quoted, escaped string. Surrounding double quotes are trimmed,
// then \" , \n and \t are undone, in that order; no other escape is touched.
#include <string>
#include <string_view>

namespace velk::agent {

std::string unescape_output(std::string_view text);
std::string unescape_output_owned(std::string text);

}  // namespace velk::agent
