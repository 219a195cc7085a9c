// Runs the built tandoscan binary on every case directory under
// tests/e2e/cases and compares whole outputs.
//
// A case directory holds:
//   args            the arguments, one per line (the program is named "tandoscan")
//   stdin           optional: fed to standard input (else /dev/null)
//   setup.sh        optional: run with bash in the work directory before the run
//   stderr_to_stdout  optional (empty): standard error goes to the file of
//                   standard output, as with `2>&1`; expected/stderr is empty
//   *.fa, *.txt ... every other file is copied into the work directory
//   expected/status, expected/stdout, expected/stderr
//   expected/files/ every file the run creates or changes, with its content;
//                   a BGZF file (.gz) by the text it holds, a tabix index
//                   (.tbi, .csi) by each sequence it names and the number
//                   of lines a query of that whole sequence finds, a line each
// The run date of an SQL run is masked as <DATE>. Files that the run did
// not create and that are not listed under expected/files must be left
// byte for byte as they were.
#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <htslib/tbx.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_args(const fs::path& p) {
    std::vector<std::string> args;
    std::string text = read_file(p);
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string::npos) nl = text.size();
        args.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return args;
}

std::string mask_date(const std::string& text) {
    static const std::regex date(
        R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
    return std::regex_replace(text, date, "<DATE>");
}

// Every regular file below `dir` (links not followed), by relative path.
// The text a BGZF file holds.
std::string bgzf_text(const fs::path& p) {
    std::string text;
    if (BGZF* in = bgzf_open(p.c_str(), "r")) {
        char block[65536];
        for (ssize_t n; (n = bgzf_read(in, block, sizeof block)) > 0;)
            text.append(block, static_cast<std::size_t>(n));
        bgzf_close(in);
    }
    return text;
}

// What a tabix index of `gz` says: each sequence and its number of lines.
std::string index_text(const fs::path& gz, const fs::path& index) {
    std::string text;
    htsFile* fp = hts_open(gz.c_str(), "r");
    tbx_t* tbx = fp != nullptr ? tbx_index_load2(gz.c_str(), index.c_str()) : nullptr;
    if (tbx == nullptr) {
        if (fp != nullptr) hts_close(fp);
        return "<no index>";
    }
    int n = 0;
    const char** names = tbx_seqnames(tbx, &n);
    kstring_t line = KS_INITIALIZE;
    for (int i = 0; i < n; ++i) {
        hts_itr_t* itr = tbx_itr_querys(tbx, names[i]);
        int lines = 0;
        while (itr != nullptr && tbx_itr_next(fp, tbx, itr, &line) >= 0) ++lines;
        hts_itr_destroy(itr);
        text += std::string(names[i]) + "\t" + std::to_string(lines) + "\n";
    }
    ks_free(&line);
    free(names);
    tbx_destroy(tbx);
    hts_close(fp);
    return text;
}

// A file's content as the case compares it (see above).
std::string compared_content(const fs::path& p) {
    const std::string ext = p.extension().string();
    if (ext == ".gz") return bgzf_text(p);
    if (ext == ".tbi" || ext == ".csi") return index_text(fs::path(p).replace_extension(), p);
    return read_file(p);
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->is_symlink()) continue;
        if (it->is_regular_file()) {
            std::ifstream probe(it->path(), std::ios::binary);
            files[fs::relative(it->path(), dir).string()] =
                probe ? read_file(it->path()) : std::string("<unreadable>");
        }
    }
    return files;
}

struct outcome {
    int status = -1;
    std::string out, err;
};

outcome run_binary(const fs::path& work, const std::vector<std::string>& args,
                   const fs::path& stdin_file, bool stderr_to_stdout = false) {
    fs::path out_path = work.parent_path() / "stdout";
    fs::path err_path = work.parent_path() / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdin_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (stderr_to_stdout)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    std::string program = "tandoscan";
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    fs::path cwd = fs::current_path();
    fs::current_path(work);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, TANDOSCAN_BINARY, &actions, nullptr, argv.data(), environ);
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    outcome o;
    if (rc != 0) return o;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    o.out = read_file(out_path);
    o.err = stderr_to_stdout ? std::string() : read_file(err_path);
    return o;
}

std::vector<std::string> list_cases() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(E2E_CASES_DIR))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class E2E : public ::testing::TestWithParam<std::string> {};

TEST_P(E2E, WholeOutputsMatch) {
    const fs::path dir = fs::path(E2E_CASES_DIR) / GetParam();
    const fs::path root = fs::temp_directory_path() /
                          ("tandoscan-e2e-" + std::to_string(getpid()) + "-" + GetParam());
    const fs::path work = root / "work";
    fs::remove_all(root);
    fs::create_directories(work);
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name == "expected" || name == "args" || name == "stdin" || name == "setup.sh" ||
            name == "stderr_to_stdout")
            continue;
        fs::copy(entry.path(), work / name, fs::copy_options::recursive);
    }
    if (fs::exists(dir / "setup.sh")) {
        std::string cmd =
            "cd '" + work.string() + "' && bash '" + (dir / "setup.sh").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "setup.sh failed";
    }
    const auto before = snapshot(work);
    const fs::path stdin_file = fs::exists(dir / "stdin") ? dir / "stdin" : fs::path("/dev/null");
    outcome o =
        run_binary(work, read_args(dir / "args"), stdin_file, fs::exists(dir / "stderr_to_stdout"));
    const fs::path expected = dir / "expected";

    EXPECT_EQ(std::to_string(o.status) + "\n", read_file(expected / "status"));
    EXPECT_EQ(mask_date(o.out), read_file(expected / "stdout"));
    EXPECT_EQ(mask_date(o.err), read_file(expected / "stderr"));

    const auto after = snapshot(work);
    std::map<std::string, std::string> wanted;
    if (fs::exists(expected / "files")) wanted = snapshot(expected / "files");
    for (const auto& [name, content] : wanted) {
        auto it = after.find(name);
        ASSERT_NE(it, after.end()) << "missing output file " << name;
        EXPECT_EQ(compared_content(work / name), content) << "in output file " << name;
    }
    for (const auto& [name, content] : after) {
        if (wanted.count(name)) continue;
        auto it = before.find(name);
        ASSERT_NE(it, before.end()) << "unexpected output file " << name;
        EXPECT_EQ(it->second, content) << "input file changed: " << name;
    }
    if (!HasFailure()) fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, E2E, ::testing::ValuesIn(list_cases()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A deterministic, repeat-rich FASTA file: one record longer than the
// ranges a long record is cut into for the threads, runs of n, upper case,
// small records, a record without bases.
std::string threads_fixture() {
    std::mt19937_64 rng(20261222);
    auto pick = [&rng](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
    auto record = [&](const std::string& name, std::size_t size) {
        std::string bases;
        while (bases.size() < size) {
            const std::size_t kind = pick(100);
            std::string seg;
            if (kind < 45) {
                for (std::size_t i = 20 + pick(300); i > 0; --i) seg += "acgt"[pick(4)];
            } else if (kind < 90) {
                std::string unit;
                for (std::size_t i = 1 + pick(9); i > 0; --i) unit += "acgt"[pick(4)];
                for (std::size_t i = 2 + pick(12); i > 0; --i) seg += unit;
            } else {
                seg.assign(1 + pick(pick(500) == 0 ? 200000 : 80), 'n');
            }
            if (pick(4) == 0)
                for (char& c : seg) c = static_cast<char>(c - 'a' + 'A');
            bases += seg;
        }
        bases.resize(size);
        std::string text = ">" + name + "\n";
        for (std::size_t i = 0; i < size; i += 60) text += bases.substr(i, 60) + "\n";
        return text;
    };
    return record("long", 4500123) + record("small1", 5000) + ">empty\n" + record("small2", 61) +
           record("mid", 300000);
}

// Every byte of every output is the same whatever the number of threads;
// only the echo of -threads differs.
TEST(Threads, SameBytesForAnyThreadCount) {
    const fs::path root =
        fs::temp_directory_path() / ("tandoscan-e2e-" + std::to_string(getpid()) + "-threads");
    fs::remove_all(root);
    fs::create_directories(root);
    {
        std::ofstream in(root / "in.fa", std::ios::binary);
        in << threads_fixture();
    }
    const std::vector<std::string> outputs = {"o_tnd.idx", "o_tnd.tfa", "o_tnd.bed",
                                              "o_tnd.feature", "o_tnd.gff3"};
    std::map<std::string, std::string> first;
    for (int threads : {1, 2, 3, 8}) {
        const fs::path work = root / std::to_string(threads);
        fs::create_directories(work);
        outcome o = run_binary(work,
                               {"-seq", "../in.fa", "-repsiz", "1,8", "-minrep", "5", "-chrom", "c",
                                "-sql", "o", "-ucsc", "o", "-header", "-morv", "o", "-gff", "o",
                                "-threads", std::to_string(threads)},
                               "/dev/null");
        ASSERT_EQ(o.status, 0) << o.err;
        const std::string echo = "-threads value = " + std::to_string(threads) + "\n";
        const std::size_t at = o.err.find(echo);
        ASSERT_NE(at, std::string::npos);
        std::map<std::string, std::string> got;
        const std::size_t date_line = o.out.find('\n') + 1;
        got["stdout"] = mask_date(o.out.substr(0, date_line)) + o.out.substr(date_line);
        got["stderr"] = mask_date(o.err.erase(at, echo.size()));
        for (const std::string& name : outputs) got[name] = read_file(work / name);
        if (threads == 1) {
            first = got;
            EXPECT_GT(std::count(got["stdout"].begin(), got["stdout"].end(), '\n'), 10000);
            continue;
        }
        for (const auto& [name, content] : got)
            EXPECT_TRUE(content == first[name]) << name << " differs at " << threads << " threads";
    }
    if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
