// The set of record IDs against a plain set, across the growths of its
// table: IDs of every length around the hash's word size, IDs one a prefix
// of another, with zero bytes and high bytes in them, each seen again.
#include "run/id_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tandoscan {
namespace {

std::string named(std::string_view head, int i) {
    std::string id(head);
    id += std::to_string(i);
    return id;
}

TEST(IdSet, TellsNewIdsFromSeenOnesAsAPlainSetDoes) {
    std::mt19937_64 rng(5);
    std::vector<std::string> ids;
    for (int i = 0; i < 30000; ++i) ids.push_back(named("r", i));
    for (std::size_t length = 0; length <= 25; ++length)
        for (int i = 0; i < 300; ++i) {
            std::string id(length, '\0');
            // Few letters: IDs of one length often alike, or the same.
            for (char& c : id) c = "ab\0\xff"[rng() % 4];
            ids.push_back(id);
        }
    const std::string long_id(1000, 'x');
    for (const std::string& id :
         {long_id, long_id + "y", long_id.substr(1), std::string("r1\0", 3)})
        ids.push_back(id);
    // Every ID twice, in any order.
    const std::vector<std::string> once = ids;
    ids.insert(ids.end(), once.begin(), once.end());
    std::shuffle(ids.begin(), ids.end(), rng);

    id_set set;
    std::set<std::string> plain;
    for (const std::string& id : ids) {
        const bool fresh = plain.insert(id).second;
        ASSERT_EQ(set.insert(id), fresh) << "ID of " << id.size() << " bytes";
    }
    EXPECT_EQ(set.size(), plain.size());
    for (const std::string& id : plain) EXPECT_FALSE(set.insert(id));
}

}  // namespace
}  // namespace tandoscan
