// Test helpers around files: a fresh file of the test's temporary
// directory, and everything a file holds.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tandoscan::testing_support {

// A new empty file whose name begins with `prefix`.
inline std::string temp_path(const std::string& prefix) {
    std::string path = ::testing::TempDir() + prefix + "_XXXXXX";
    const int fd = ::mkstemp(path.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    return path;
}

// The bytes of the file at `path`; none when it cannot be read.
inline std::string file_text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace tandoscan::testing_support
