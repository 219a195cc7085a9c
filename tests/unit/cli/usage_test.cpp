// The whole text is compared byte for byte by the end-to-end case
// usage_no_arguments; these tests check its shape.
#include "cli/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/output_kinds.h"

namespace tandoscan {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

TEST(Usage, Shape) {
    std::string text;
    print_usage(text, "./bin/tool");
    ASSERT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 40u);  // two empty lines at each end

    EXPECT_EQ(text.substr(0, 2), "\n\n");
    EXPECT_EQ(text.substr(text.size() - 4), "*\n\n\n");

    const std::string rule(68, '*');
    EXPECT_EQ(lines[2], std::string(24, '*') + "TANDOSCAN" + std::string(44, '*'));
    EXPECT_EQ(lines[2].size(), 77u);
    EXPECT_EQ(lines[3], std::string(77, '*'));
    EXPECT_EQ(lines[4],
              "usage:./bin/tool -seq dna_file -repsiz repeat_size -minrep min_num_reps > stdout");
    EXPECT_EQ(lines[12], " ");
    EXPECT_EQ(lines[34], rule);
    EXPECT_EQ(lines[37], rule);
    EXPECT_EQ(lines[38], "");
    EXPECT_EQ(lines[39], "");
    // Author and contact lines: one line each, beginning with a blank.
    for (std::size_t i : {35u, 36u}) {
        ASSERT_FALSE(lines[i].empty());
        EXPECT_EQ(lines[i][0], ' ');
        EXPECT_EQ(lines[i].find('*'), std::string::npos);
    }
    // Description lines: " -opt" then text from column 10, continuations
    // indented by 9 blanks (11 under -off[set]).
    for (std::size_t i = 13; i <= 33; ++i) {
        const std::string& l = lines[i];
        if (i == 17) continue;  // " OPTIONAL command parameters: ..."
        SCOPED_TRACE(l);
        ASSERT_GE(l.size(), 10u);
        if (l.rfind(" -off[set] ", 0) == 0 || l.rfind("           offset", 0) == 0) {
            EXPECT_NE(l[11], ' ');
            continue;
        }
        if (l[1] == '-') {
            std::size_t name_end = l.find(' ', 1);
            EXPECT_LE(name_end, 9u);
            EXPECT_EQ(l.find_first_not_of(' ', name_end), 9u);
        } else {
            EXPECT_EQ(l.find_first_not_of(' '), 9u);
        }
    }
}

TEST(Usage, OnlyTheSynopsisDependsOnTheName) {
    std::string a, b;
    print_usage(a, "tandoscan");
    print_usage(b, "/usr/local/bin/x");
    const std::vector<std::string> la = lines_of(a), lb = lines_of(b);
    ASSERT_EQ(la.size(), lb.size());
    for (std::size_t i = 0; i < la.size(); ++i)
        if (i != 4) {
            EXPECT_EQ(la[i], lb[i]) << "line " << i;
        }
    EXPECT_EQ(lb[4].rfind("usage:/usr/local/bin/x -seq ", 0), 0u);
}

// Every file of the table of outputs is described, with its option and the
// name of the file it makes: the oldest in the usage text, the others
// among the further options of --help, in a line that begins with their
// option and ends with their row's words.
TEST(Usage, EveryFileIsDescribed) {
    std::string usage, help;
    print_usage(usage, "t");
    print_help(help, "t");
    ASSERT_EQ(help.substr(0, usage.size()), usage);
    const std::string further = help.substr(usage.size());
    for (const output_kind& kind : output_kinds()) {
        SCOPED_TRACE(kind.suffix);
        const std::string& text = kind.help == help_place::in_usage ? usage : further;
        const std::string line_start = "\n " + std::string(kind.option) + " ";
        const std::string file =
            std::string(kind.option.substr(1)) + "_basename" + std::string(kind.suffix);
        const std::size_t at = text.find(line_start);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(text.find(file), std::string::npos);
        if (kind.help == help_place::in_usage) continue;
        const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
        EXPECT_TRUE(line.ends_with(", " + std::string(kind.about))) << line;
    }
}

TEST(Usage, AppendsToWhatIsThere) {
    std::string text = "before";
    print_usage(text, "t");
    EXPECT_EQ(text.rfind("before\n\n*", 0), 0u);
}

}  // namespace
}  // namespace tandoscan
