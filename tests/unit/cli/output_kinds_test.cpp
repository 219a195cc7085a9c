// What the rest of the program takes for granted of the table of outputs.
#include "cli/output_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace tandoscan {
namespace {

// Each row names a file of its own and says how to make and name it; the
// rows of one option stand together and agree on how the option's base
// name is checked and where --help describes them.
TEST(OutputKinds, RowsAreWhole) {
    const std::span<const output_kind> kinds = output_kinds();
    ASSERT_FALSE(kinds.empty());
    std::set<std::string_view> suffixes, options;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const output_kind& kind = kinds[i];
        SCOPED_TRACE(std::string(kind.option) + " " + std::string(kind.suffix));
        EXPECT_TRUE(suffixes.insert(kind.suffix).second) << "a second file of that name";
        EXPECT_TRUE(kind.suffix.starts_with("_tnd."));
        EXPECT_TRUE(kind.option.starts_with("-"));
        EXPECT_FALSE(kind.what.empty());
        EXPECT_NE(kind.make, nullptr);
        EXPECT_EQ(kind.help == help_place::in_usage, kind.about.empty());
        const bool same_as_before = i > 0 && kinds[i - 1].option == kind.option;
        if (same_as_before) {
            EXPECT_EQ(kind.base_checked, kinds[i - 1].base_checked);
            EXPECT_EQ(kind.help, kinds[i - 1].help);
        } else {
            EXPECT_TRUE(options.insert(kind.option).second) << "an option apart from its rows";
        }
    }
}

}  // namespace
}  // namespace tandoscan
