// A text made into BGZF and indexed: tabix's own reader finds its lines by
// region, through a .tbi index, or a .csi one for positions past what .tbi
// can hold (which .tbi refuses).
#include "output/bgzf_writer.h"

#include <gtest/gtest.h>

#include <htslib/bgzf.h>
#include <htslib/tbx.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/staged_file.h"

namespace tandoscan {
namespace {

std::vector<std::string> query(const std::string& gz, const std::string& index,
                               const std::string& region) {
    std::vector<std::string> lines;
    htsFile* fp = hts_open(gz.c_str(), "r");
    tbx_t* tbx = fp != nullptr ? tbx_index_load2(gz.c_str(), index.c_str()) : nullptr;
    if (tbx != nullptr) {
        hts_itr_t* itr = tbx_itr_querys(tbx, region.c_str());
        kstring_t line = KS_INITIALIZE;
        while (itr != nullptr && tbx_itr_next(fp, tbx, itr, &line) >= 0) lines.emplace_back(line.s);
        ks_free(&line);
        hts_itr_destroy(itr);
        tbx_destroy(tbx);
    }
    if (fp != nullptr) hts_close(fp);
    return lines;
}

TEST(BgzfWriter, IndexedLinesFoundByRegion) {
    const std::string dir = ::testing::TempDir();
    const std::string gz = dir + "bgzf_test.bed.gz";
    struct row {
        std::string far;  // the second record's line, 0-based start and end
        bool tbi_takes_it;
    };
    for (const row& r : std::vector<row>{{"100\t110", true}, {"600000000\t600000010", false}}) {
        std::string text;
        for (int i = 0; i < 20000; ++i)  // many blocks of the first record
            text +=
                "chrA\t" + std::to_string(i * 10) + "\t" + std::to_string(i * 10 + 8) + "\tAC\n";
        text += "chrB\t" + r.far + "\tAC\n";
        output_file plain;
        ASSERT_TRUE(open_scratch_beside(gz, plain));
        plain.write(std::string_view(text));
        const index_made made =
            bgzip_and_index(plain, gz, gz + ".tbi", gz + ".csi", tabix_kind::bed, 3);
        ASSERT_EQ(made, r.tbi_takes_it ? index_made::tbi : index_made::csi) << r.far;
        const std::vector<std::string> indexes = {gz + (r.tbi_takes_it ? ".tbi" : ".csi")};
        const std::string far_start = r.far.substr(0, r.far.find('\t'));
        const long from = std::atol(far_start.c_str()) + 1;  // 1-based, the line's first base
        for (const std::string& index : indexes) {
            EXPECT_EQ(query(gz, index, "chrA:101-108"),
                      (std::vector<std::string>{"chrA\t100\t108\tAC"}))
                << index;
            EXPECT_EQ(query(gz, index, "chrA:109-110").size(), 0u) << index;
            EXPECT_EQ(query(gz, index, "chrB:" + std::to_string(from) + "-" + std::to_string(from)),
                      (std::vector<std::string>{"chrB\t" + r.far + "\tAC"}))
                << index;
        }
        for (const std::string& f : {gz, gz + ".tbi", gz + ".csi"}) std::remove(f.c_str());
    }
}

// Lines cut where the blocks and the batches of blocks end, and a line
// longer than a whole batch: every line found by its region, and the file
// holds the text byte for byte.
TEST(BgzfWriter, LinesAcrossBlocksAndBatches) {
    const std::string gz = ::testing::TempDir() + "bgzf_batches.bed.gz";
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; i < 60000; ++i) {
        std::string line = "chr1\t" + std::to_string(i * 100) + "\t" +
                           std::to_string(i * 100 + 50) + "\t" +
                           std::string(static_cast<std::size_t>(i % 97), 'x');
        if (i == 30000) line += std::string(std::size_t{5} << 20, 'y');  // past a batch
        lines.push_back(line);
        text += line + "\n";
    }
    for (int threads : {1, 4}) {
        output_file plain;
        ASSERT_TRUE(open_scratch_beside(gz, plain));
        plain.write(std::string_view(text));
        ASSERT_EQ(bgzip_and_index(plain, gz, gz + ".tbi", gz + ".csi", tabix_kind::bed, threads),
                  index_made::tbi);
        for (int i : {0, 1, 655, 656, 20000, 29999, 30000, 30001, 45000, 59999}) {
            const std::string region =
                "chr1:" + std::to_string(i * 100 + 1) + "-" + std::to_string(i * 100 + 50);
            EXPECT_EQ(query(gz, gz + ".tbi", region),
                      std::vector<std::string>{lines[static_cast<std::size_t>(i)]})
                << threads << " threads, " << region;
        }
        BGZF* in = bgzf_open(gz.c_str(), "r");
        ASSERT_NE(in, nullptr);
        std::string back(text.size() + 1, '\0');
        EXPECT_EQ(bgzf_read(in, back.data(), back.size()), static_cast<ssize_t>(text.size()));
        back.resize(text.size());
        EXPECT_TRUE(back == text);
        bgzf_close(in);
        for (const std::string& f : {gz, gz + ".tbi"}) std::remove(f.c_str());
    }
}

}  // namespace
}  // namespace tandoscan
