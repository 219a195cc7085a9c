// The usage text.
#pragma once

#include <string>
#include <string_view>

namespace tandoscan {

// Appends the usage text, with `program` in its synopsis line, to `out`.
void print_usage(std::string& out, std::string_view program);

// The --help answer: the usage text, then the options it does not list.
void print_help(std::string& out, std::string_view program);

}  // namespace tandoscan
