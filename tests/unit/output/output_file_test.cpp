// A file written at its offsets by writer threads must hold exactly the
// bytes written in order, from where the file stood, and stand at their
// end afterwards; files that cannot be written so are written in order.
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "file_support.h"

namespace tandoscan {
namespace {

std::string temp_path() { return testing_support::temp_path("output_file"); }

using testing_support::file_text;

// Small and large texts, given as views and handed over, with flushes and
// direct writes between them.
std::string write_mixed(output_file& file, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string want;
    for (int step = 0; step < 300; ++step) {
        const int kind = static_cast<int>(rng() % 10);
        const std::size_t length = kind < 6   ? rng() % 2000
                                   : kind < 9 ? (std::size_t{64} << 10) + rng() % 300000
                                              : (std::size_t{1} << 20) + rng() % 100000;
        std::string text(length, ' ');
        for (char& c : text) c = static_cast<char>('a' + rng() % 26);
        want += text;
        switch (rng() % 4) {
            case 0: file.write(std::string_view(text)); break;
            case 1: file.write(std::move(text)); break;
            case 2: file.write_now(text); break;
            default: file.write(std::move(text)); EXPECT_TRUE(file.flush());
        }
        EXPECT_EQ(file.bytes(), want.size());
    }
    return want;
}

TEST(OutputFile, WrittenAtOffsetsHoldsTheBytesInOrder) {
    for (int writers : {0, 1, 2}) {
        const std::string path = temp_path();
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "BEFORE\n", 7), 7);  // others wrote first
        std::string want = "BEFORE\n";
        {
            write_pool pool;
            pool.start(writers, std::uint64_t{1} << 20);
            output_file file(fd, "out", false);
            ASSERT_TRUE(file.write_at_offsets(pool));
            want += write_mixed(file, static_cast<std::uint64_t>(writers) + 1);
            ASSERT_TRUE(file.close());
        }
        // The file stands at the end of what was written.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(want.size())) << writers;
        ASSERT_EQ(::write(fd, "AFTER\n", 6), 6);
        ::close(fd);
        EXPECT_TRUE(file_text(path) == want + "AFTER\n") << writers << " writers";
        // Blocks given to the file ahead of its end are given back.
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512,
                  static_cast<std::uint64_t>(st.st_size) + (std::uint64_t{1} << 20))
            << writers << " writers";
        std::remove(path.c_str());
    }
}

// Written at offsets from the start of a file that holds more: the bytes
// beyond what was written stay, before and after the writes reach the
// old end.
TEST(OutputFile, WrittenOverALongerFileKeepsItsTail) {
    for (std::size_t written_mib : {std::size_t{8}, std::size_t{20}}) {
        const std::string path = temp_path();
        const std::string old(std::size_t{12} << 20, 'z');
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(old.data(), 1, old.size(), f), old.size());
            std::fclose(f);
        }
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string text(written_mib << 20, 'n');
        {
            write_pool pool;
            pool.start(1, std::uint64_t{1} << 20);
            output_file file(fd, "out", true);
            ASSERT_TRUE(file.write_at_offsets(pool));
            for (std::size_t at = 0; at < text.size(); at += std::size_t{1} << 20)
                file.write(text.substr(at, std::size_t{1} << 20));
            ASSERT_TRUE(file.close());
        }
        const std::string want = text.size() >= old.size() ? text : text + old.substr(text.size());
        EXPECT_TRUE(file_text(path) == want) << written_mib << " MiB written";
        std::remove(path.c_str());
    }
}

// A file others write to through the same open file (a standard stream):
// its blocks go where the shared offset stands, in order, whatever the
// writer threads, and every line another writer puts between them stays.
TEST(OutputFile, SharedFileKeepsToItsSharedOffset) {
    for (int writers : {0, 1, 3}) {
        const std::string path = temp_path();
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const int other = ::dup(fd);  // the same open file, as after fork
        std::string want_ours, want_others;
        {
            write_pool pool;
            pool.start(writers, std::uint64_t{1} << 20);
            output_file file(fd, "shared", false);
            ASSERT_TRUE(file.write_at_offsets(pool, true));
            std::mt19937_64 rng(static_cast<std::uint64_t>(writers) + 7);
            for (int step = 0; step < 400; ++step) {
                std::string lines;
                const std::size_t count = rng() % 8 == 0 ? 5000 : rng() % 50;
                for (std::size_t i = 0; i < count; ++i)
                    lines += "ours " + std::to_string(step) + " " + std::to_string(i) + "\n";
                want_ours += lines;
                if (rng() % 2 == 0) {
                    file.write(std::move(lines));
                } else {
                    file.write(std::string_view(lines));
                }
                if (rng() % 5 == 0) {
                    ASSERT_TRUE(file.flush());
                    const std::string line = "other " + std::to_string(step) + "\n";
                    want_others += line;
                    ASSERT_EQ(::write(other, line.data(), line.size()),
                              static_cast<ssize_t>(line.size()));
                }
            }
            ASSERT_TRUE(file.close());
        }
        ::close(fd);
        ::close(other);
        std::string ours, others;
        const std::string got = file_text(path);
        for (std::size_t at = 0; at < got.size();) {
            std::size_t end = got.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            (got.compare(at, 5, "other") == 0 ? others : ours).append(got, at, end + 1 - at);
            at = end + 1;
        }
        EXPECT_TRUE(ours == want_ours) << writers << " writers";
        EXPECT_EQ(others, want_others) << writers << " writers";
        std::remove(path.c_str());
    }
}

// Appending, a pipe, or a file already written to: written in order.
TEST(OutputFile, NotWrittenAtOffsetsWhereOffsetsDoNotHold) {
    write_pool pool;
    pool.start(1, std::uint64_t{1} << 20);
    const std::string path = temp_path();
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        output_file file(fd, "appended", true);
        EXPECT_FALSE(file.write_at_offsets(pool));
        file.write(std::string(100000, 'x'));
        EXPECT_TRUE(file.close());
    }
    {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        output_file file(ends[1], "pipe", true);
        EXPECT_FALSE(file.write_at_offsets(pool));
        ::close(ends[0]);
    }
    {
        output_file file;
        ASSERT_TRUE(output_file::open(path, file));
        file.write_now("early");
        EXPECT_FALSE(file.write_at_offsets(pool));
        EXPECT_TRUE(file.close());
    }
    EXPECT_EQ(file_text(path), "early" + std::string(100000 - 5, 'x'));
    std::remove(path.c_str());
}

// Two files joined into a third: the third holds each one's bytes in the
// order they were flushed or written at once, however many flushes it
// gathers before it writes; a failure of the third is theirs too.
TEST(OutputFile, JoinedFilesLandInTheOrderOfTheirFlushes) {
    const std::string path = temp_path();
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    std::string want;
    {
        output_file joined(fd, "joined", true);
        output_file a(fd, "a", false), b(fd, "b", false);
        a.join(joined);
        b.join(joined);
        write_pool pool;
        EXPECT_FALSE(a.write_at_offsets(pool));
        std::string pending[2];
        std::mt19937_64 rng(3);
        for (int step = 0; step < 3000; ++step) {
            const int k = static_cast<int>(rng() % 2);
            output_file& file = k == 0 ? a : b;
            const int kind = static_cast<int>(rng() % 20);
            std::string text(kind < 19 ? rng() % 3000 : (std::size_t{1} << 20) + rng() % 5000,
                             static_cast<char>('a' + step % 26));
            if (kind == 19) {  // written at once, after what is buffered
                want += pending[k] + text;
                pending[k].clear();
                file.write_now(text);
            } else {
                pending[k] += text;
                file.write(std::move(text));
                // Flushed before it would write out by itself.
                if (pending[k].size() > 200000 || rng() % 4 == 0) {
                    EXPECT_TRUE(file.flush());
                    want += pending[k];
                    pending[k].clear();
                }
            }
        }
        EXPECT_TRUE(a.flush() && b.flush());
        want += pending[0] + pending[1];
        EXPECT_LT(file_text(path).size(), want.size());  // some still gathered
        EXPECT_TRUE(joined.close());
    }
    EXPECT_TRUE(file_text(path) == want);
    std::remove(path.c_str());

    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    output_file joined(full, "joined", true);
    output_file a(full, "a", false);
    a.join(joined);
    a.write(std::string(100, 'x'));
    EXPECT_TRUE(a.flush());  // gathered, not yet written
    EXPECT_FALSE(joined.flush());
    EXPECT_TRUE(a.failed());
    EXPECT_EQ(a.error(), ENOSPC);
}

}  // namespace
}  // namespace tandoscan
