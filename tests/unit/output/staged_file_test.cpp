// A file made whole appears under its name only when published; until
// then, and when it is dropped, the file of that name stays as it was and
// nothing else is left in the directory.
#include "output/staged_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "file_support.h"

namespace tandoscan {
namespace {

using testing_support::file_text;

std::string make_dir() {
    std::string dir = ::testing::TempDir() + "staged_XXXXXX";
    EXPECT_NE(::mkdtemp(dir.data()), nullptr);
    return dir + "/";
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

void put(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

TEST(StagedFile, AppearsWhenPublishedAndNotBefore) {
    const std::string dir = make_dir();
    const std::string path = dir + "g_tnd.gff3";
    put(path, "old\n");
    for (bool publish : {false, true}) {
        staged_file staged;
        output_file file;
        int error = 0;
        ASSERT_EQ(staged.stage(path, file, error), staged_file::outcome::staged);
        file.write(std::string_view("new\n"));
        ASSERT_TRUE(file.close());
        EXPECT_EQ(file_text(path), "old\n");
        EXPECT_EQ(entries(dir).size(), 2u);  // the file and its temporary one
        if (publish) {
            ASSERT_TRUE(staged.publish());
            EXPECT_EQ(file_text(path), "new\n");
        }
        // Dropped unpublished (the first round): removed, the old one kept.
    }
    EXPECT_EQ(entries(dir), std::vector<std::string>{"g_tnd.gff3"});
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
}

// What is no regular file of its own is opened as it is; a directory that
// takes no new file says why.
TEST(StagedFile, NamesThatCannotBeReplacedAreNotStaged) {
    const std::string dir = make_dir();
    ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir + "nowhere/x").c_str(), (dir + "dangling").c_str()), 0);
    struct row {
        std::string path;
        staged_file::outcome want;
    };
    for (const row& r : std::vector<row>{{dir + "fifo", staged_file::outcome::in_place},
                                         {dir + "dangling", staged_file::outcome::in_place},
                                         {dir + "missing/x", staged_file::outcome::failed}}) {
        staged_file staged;
        output_file file;
        int error = 0;
        EXPECT_EQ(staged.stage(r.path, file, error), r.want) << r.path;
        EXPECT_FALSE(staged.is_staged()) << r.path;
        if (r.want == staged_file::outcome::failed) {
            EXPECT_EQ(error, ENOENT);
        }
    }
    EXPECT_EQ(entries(dir).size(), 2u);
    std::remove((dir + "fifo").c_str());
    std::remove((dir + "dangling").c_str());
    ::rmdir(dir.c_str());
}

// A temporary name fits the file system's limit on a name, and begins
// with the final name as far as it fits.
TEST(StagedFile, TemporaryNamesFitAnyName) {
    const std::size_t lengths[] = {1, 20, 240, 247, 248, 255};
    for (std::size_t length : lengths) {
        const std::string name(length, 'n');
        const std::string temp = staged_file::temporary_name("some/dir/" + name);
        ASSERT_EQ(temp.rfind("some/dir/.", 0), 0u) << length;
        const std::string own = temp.substr(9);
        EXPECT_LE(own.size(), 255u) << length;
        EXPECT_EQ(own.substr(own.size() - 7), ".XXXXXX") << length;
        EXPECT_EQ(own.substr(1, std::min<std::size_t>(length, 247)),
                  name.substr(0, std::min<std::size_t>(length, 247)))
            << length;
    }
}

}  // namespace
}  // namespace tandoscan
