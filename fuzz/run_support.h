// What the whole-run fuzz targets share: checks that abort with a message,
// files read and written whole, a scratch directory for each input.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzrun {

// Aborting raises SIGABRT, which libFuzzer records as a crash together with the input. No
// destructor runs on this path, so the scratch_dir of a failing input stays on disk with its
// files.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "whole run invariant broken: %s\n", what);
    std::abort();
}

// Unlike assert, this check also stays in builds with NDEBUG.
inline void expect(bool ok, const char* what) {
    if (!ok) fail(what);
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    expect(static_cast<bool>(in), "an output file is missing");
    std::ostringstream s;
    // An empty file inserts no characters, which sets failbit on `s`; `s.str()` is still the empty
    // string, so that state is not tested.
    s << in.rdbuf();
    return s.str();
}

inline void spill(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    expect(static_cast<bool>(out), "cannot write the input file");
}

// The lines of a text whose every line ends with a newline.
inline std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        // "a\n\nb\n" gives "a", "" and "b", an empty text gives no lines, and an unfinished last
        // line aborts here.
        expect(nl != std::string_view::npos, "an output line without its newline");
        lines.emplace_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

inline int open_for_run(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    expect(fd >= 0, "cannot make a capture file");
    return fd;
}

// A fresh directory, removed with everything in it.
struct scratch_dir {
    std::string path;
    scratch_dir() {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tandoscan_fuzz_XXXXXX";
        // mkdtemp writes the chosen name over the six X's, so it needs a writable copy that ends
        // in NUL.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        expect(::mkdtemp(buf.data()) != nullptr, "cannot make a scratch directory");
        path = buf.data();
    }
    ~scratch_dir() {
        if (DIR* d = ::opendir(path.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
                    ::unlink((path + "/" + e->d_name).c_str());
            ::closedir(d);
        }
        ::rmdir(path.c_str());
    }
    // A copy would remove the same directory a second time, while the other object still uses it.
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

}  // namespace fuzzrun
