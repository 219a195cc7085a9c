#include "work/small_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sequence_support.h"

namespace tandoscan {

namespace {

using testing_support::assign_bases;

struct given {
    std::string name, id, bases;
};

// Every record kept reads back as it was given, its bases followed by the
// zero bytes the scan may read, whether the name or the ID is the longer
// (both are the first characters of one header line), and after the
// buffers were emptied and filled again.
TEST(SmallRecords, KeepEveryRecordAsGiven) {
    const std::string long_id(45, 'I');
    const std::vector<given> records = {
        {"chr1", "chr1", "acgt"},
        {"chr2 more words", "chr2", std::string(100, 'a')},
        {long_id.substr(0, 30), long_id, "c"},
        {"", "", ""},
        {"ab", std::string("ab\0cd", 5), std::string(300, 'g')},
        {"  lead", "", "tt"},
    };
    small_records kept;
    for (int fill = 0; fill < 2; ++fill) {
        kept.clear();
        for (std::size_t k = 0; k < records.size(); ++k) {
            sequence_record r;
            r.name = records[k].name;
            r.id = records[k].id;
            assign_bases(r.bases, records[k].bases);
            kept.add(r, 7 + k + 100 * static_cast<std::uint64_t>(fill));
        }
        ASSERT_EQ(kept.size(), records.size());
        for (std::size_t k = 0; k < records.size(); ++k) {
            const record_view v = kept.view(k);
            EXPECT_EQ(v.name, records[k].name) << k;
            EXPECT_EQ(v.id, records[k].id) << k;
            EXPECT_EQ(v.bases, static_cast<std::int64_t>(records[k].bases.size())) << k;
            EXPECT_EQ(std::string(v.dna, records[k].bases.size()), records[k].bases) << k;
            EXPECT_EQ(std::string(v.dna + v.bases, sequence_buffer::PADDING),
                      std::string(sequence_buffer::PADDING, '\0'))
                << k;
            EXPECT_EQ(kept.index(k), 7 + k + 100 * static_cast<std::uint64_t>(fill));
            EXPECT_EQ(kept.bases(k), v.bases);
        }
    }
}

}  // namespace

}  // namespace tandoscan
