// The writer threads: blocks handed on in any order land at their offsets;
// a shared file's blocks land in the order handed on; a failure is kept
// with the least offset not written; the bytes waiting stay bounded.
#include "output/write_pool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_support.h"

namespace tandoscan {
namespace {

using testing_support::file_text;
using testing_support::temp_path;

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

struct block {
    std::uint64_t offset;
    std::string text;
};

// Blocks of `total` bytes of letters, one after the other from offset 0,
// of sizes from none to `most` bytes; `whole` gets their bytes in order.
std::vector<block> cut_into_blocks(std::uint64_t total, std::size_t most, std::mt19937_64& rng,
                                   std::string& whole) {
    std::vector<block> blocks;
    whole.clear();
    while (whole.size() < total) {
        const std::size_t n = std::min<std::size_t>(rng() % (most + 1), total - whole.size());
        std::string text(n, ' ');
        for (char& c : text) c = static_cast<char>('a' + rng() % 26);
        blocks.push_back({whole.size(), text});
        whole += text;
    }
    return blocks;
}

// Two files' blocks, each file's shuffled, handed on interleaved: each file
// holds its bytes whole once it is waited for (or once the pool is gone),
// whatever the writers, and the pool without writers writes them at once.
TEST(WritePool, BlocksLandAtTheirOffsets) {
    for (int writers : {0, 1, 2, 4}) {
        for (bool wait_for_each : {true, false}) {
            SCOPED_TRACE(std::to_string(writers) + " writers" +
                         (wait_for_each ? ", waited for" : ", the pool destroyed"));
            std::mt19937_64 rng(static_cast<std::uint64_t>(writers) * 2 + wait_for_each);
            const std::string path_a = temp_path("write_pool_a"),
                              path_b = temp_path("write_pool_b");
            std::string want_a, want_b;
            std::vector<block> a = cut_into_blocks(3 * MIB + 17, 200000, rng, want_a);
            std::vector<block> b = cut_into_blocks(MIB / 2, 3000, rng, want_b);
            std::shuffle(a.begin(), a.end(), rng);
            std::shuffle(b.begin(), b.end(), rng);
            write_pool::target to_a, to_b;
            to_a.fd = ::open(path_a.c_str(), O_WRONLY);
            to_b.fd = ::open(path_b.c_str(), O_WRONLY);
            ASSERT_GE(to_a.fd, 0);
            ASSERT_GE(to_b.fd, 0);
            {
                write_pool pool;
                pool.start(writers, MIB);
                EXPECT_EQ(pool.writers(), writers);
                // Five of b's small blocks to each of a's.
                for (std::size_t i = 0; i < a.size() || 5 * i < b.size(); ++i) {
                    if (i < a.size()) pool.submit(to_a, a[i].offset, std::move(a[i].text));
                    for (std::size_t j = 5 * i; j < std::min(5 * i + 5, b.size()); ++j)
                        pool.submit(to_b, b[j].offset, std::move(b[j].text));
                }
                if (writers == 0) {
                    EXPECT_TRUE(file_text(path_a) == want_a);
                    EXPECT_TRUE(file_text(path_b) == want_b);
                }
                if (wait_for_each) {
                    pool.wait(to_b);
                    EXPECT_EQ(to_b.pending, 0u);
                    EXPECT_TRUE(file_text(path_b) == want_b);
                    pool.wait(to_a);
                    EXPECT_EQ(to_a.pending, 0u);
                    EXPECT_TRUE(file_text(path_a) == want_a);
                }
            }
            EXPECT_TRUE(file_text(path_a) == want_a);
            EXPECT_TRUE(file_text(path_b) == want_b);
            for (const write_pool::target* t : {&to_a, &to_b}) {
                EXPECT_EQ(t->error.load(), 0);
                EXPECT_EQ(t->failed_at.load(), UINT64_MAX);
            }
            ::close(to_a.fd);
            ::close(to_b.fd);
            std::remove(path_a.c_str());
            std::remove(path_b.c_str());
        }
    }
}

// A shared file (a standard stream) is written where its offset stands,
// its blocks in the order handed on, while the other writers are busy with
// another file's blocks; what another writer puts in between, once the
// blocks before are waited for, stays where it was put.
TEST(WritePool, SharedTargetKeepsTheOrderHandedOn) {
    for (int writers : {0, 1, 4}) {
        SCOPED_TRACE(std::to_string(writers) + " writers");
        std::mt19937_64 rng(static_cast<std::uint64_t>(writers) + 11);
        const std::string path = temp_path("write_pool_shared");
        const std::string side_path = temp_path("write_pool_side");
        write_pool::target shared, side;
        shared.fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        shared.shared_offset = true;
        side.fd = ::open(side_path.c_str(), O_WRONLY);
        ASSERT_GE(shared.fd, 0);
        ASSERT_GE(side.fd, 0);
        const int other = ::dup(shared.fd);  // the same open file, as another process has it
        std::string want, want_side;
        std::vector<block> side_blocks = cut_into_blocks(2 * MIB, 20000, rng, want_side);
        std::shuffle(side_blocks.begin(), side_blocks.end(), rng);
        {
            write_pool pool;
            pool.start(writers, MIB);
            std::uint64_t offset = 0;
            for (int step = 0; step < 600; ++step) {
                std::string lines;
                const std::size_t count = rng() % 10 == 0 ? 3000 : rng() % 40;
                for (std::size_t i = 0; i < count; ++i)
                    lines += "block " + std::to_string(step) + " line " + std::to_string(i) + "\n";
                want += lines;
                const std::uint64_t bytes = lines.size();
                pool.submit(shared, offset, std::move(lines));
                offset += bytes;
                if (static_cast<std::size_t>(step) < side_blocks.size()) {
                    block& b = side_blocks[static_cast<std::size_t>(step)];
                    pool.submit(side, b.offset, std::move(b.text));
                }
                if (step % 25 == 24) {
                    pool.wait(shared);
                    const std::string line =
                        "another writer after block " + std::to_string(step) + "\n";
                    want += line;
                    offset += line.size();
                    ASSERT_EQ(::write(other, line.data(), line.size()),
                              static_cast<ssize_t>(line.size()));
                }
            }
            for (std::size_t k = 600; k < side_blocks.size(); ++k)
                pool.submit(side, side_blocks[k].offset, std::move(side_blocks[k].text));
            pool.wait(shared);
        }
        EXPECT_TRUE(file_text(path) == want);
        EXPECT_TRUE(file_text(side_path) == want_side);
        EXPECT_EQ(shared.error.load(), 0);
        ::close(other);
        ::close(shared.fd);
        ::close(side.fd);
        std::remove(path.c_str());
        std::remove(side_path.c_str());
    }
}

// While it lives, the file size limit of the process is `bytes` and going
// past it fails with EFBIG instead of ending the process.
class file_size_limit {
public:
    explicit file_size_limit(std::uint64_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
    bool set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
    void (*old_handler_)(int) = SIG_DFL;
};

// A file that may not grow past LIMIT bytes, its blocks handed on in any
// order: the failure is EFBIG at LIMIT itself (the block across it wrote up
// to there), whichever failed block was met first, and every block before
// the failure is still written, so that what stays holds no hole. On a
// device where every write fails, the least offset of all is kept, in
// whatever order the writers' failures come.
TEST(WritePool, FailedWriteKeepsTheLeastOffset) {
    constexpr std::uint64_t LIMIT = MIB + 1000;
    for (int writers : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(writers) + " writers");
        std::mt19937_64 rng(static_cast<std::uint64_t>(writers) + 5);
        const std::string path = temp_path("write_pool_limit");
        std::string whole;
        std::vector<block> blocks = cut_into_blocks(4 * MIB, 70000, rng, whole);
        std::shuffle(blocks.begin(), blocks.end(), rng);
        write_pool::target to;
        to.fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(to.fd, 0);
        {
            file_size_limit limit(LIMIT);
            ASSERT_TRUE(limit.set());
            write_pool pool;
            pool.start(writers, MIB);
            for (block& b : blocks) pool.submit(to, b.offset, std::move(b.text));
            pool.wait(to);
        }
        EXPECT_EQ(to.error.load(), EFBIG);
        EXPECT_EQ(to.failed_at.load(), LIMIT);
        EXPECT_TRUE(file_text(path) == whole.substr(0, LIMIT));
        ::close(to.fd);
        std::remove(path.c_str());

        write_pool::target full;
        full.fd = ::open("/dev/full", O_WRONLY);
        if (full.fd < 0) continue;
        {
            write_pool pool;
            pool.start(writers, MIB);
            // Each block below every one before it: each is tried, and
            // the writers' failures end in any order.
            for (std::uint64_t offset = 100 + 10 * 2000; offset >= 100; offset -= 10)
                pool.submit(full, offset, std::string(10, 'x'));
            pool.wait(full);
        }
        EXPECT_EQ(full.error.load(), ENOSPC);
        EXPECT_EQ(full.failed_at.load(), 100u);
        ::close(full.fd);
    }
}

// With a writer stuck in a write (a pipe nobody reads yet), the caller
// hands on blocks until the next would take the bytes waiting past the
// bound, and waits there; a block larger than the bound goes on alone when
// nothing waits. Once the pipe is read, every block comes out, in order.
TEST(WritePool, BytesWaitingStayBounded) {
    constexpr std::uint64_t BOUND = 256 << 10;
    struct bound_case {
        std::vector<std::size_t> sizes;
        int handed_on;  // before the caller is held back
    };
    const std::vector<bound_case> cases = {
        {std::vector<std::size_t>(12, 64 << 10), 4},
        {{300 << 10, 64 << 10, 64 << 10, 64 << 10}, 1},
        {{200 << 10, 56 << 10, 1, 64 << 10}, 2},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE("held back after " + std::to_string(c.handed_on));
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // One page: the writer is stuck within its first block.
        ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
        write_pool::target to;
        to.fd = ends[1];
        to.shared_offset = true;
        std::string want;
        std::vector<std::string> texts;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            texts.emplace_back(c.sizes[k], static_cast<char>('a' + k));
            want += texts.back();
        }
        write_pool pool;
        pool.start(1, BOUND);
        std::atomic<int> handed_on{0};
        std::thread caller([&] {
            std::uint64_t offset = 0;
            for (std::string& text : texts) {
                const std::uint64_t bytes = text.size();
                pool.submit(to, offset, std::move(text));
                offset += bytes;
                handed_on.fetch_add(1);
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (handed_on.load() < c.handed_on && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(handed_on.load(), c.handed_on);

        std::string got;
        char buffer[65536];
        while (got.size() < want.size()) {
            const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        caller.join();
        pool.wait(to);
        EXPECT_EQ(handed_on.load(), static_cast<int>(c.sizes.size()));
        EXPECT_TRUE(got == want);
        EXPECT_EQ(to.error.load(), 0);
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

}  // namespace
}  // namespace tandoscan
