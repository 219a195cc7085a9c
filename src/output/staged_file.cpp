/*
 * Builds a file under a temporary name and renames it into place, with a signal handler that
 * removes what is unfinished. stage creates the temporary file and enters its name in a fixed
 * table of slots; publish renames it and discard unlinks it, and both then free the slot. The slot
 * number doubles as the object's state: -1 means nothing is staged. The handler sees only the
 * table, so a temporary name must stay listed for as long as its file exists.
 */
#include "output/staged_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace tandoscan {

namespace {

// The temporary files a signal must remove: fixed storage that the handler
// reads without locks or allocation. A slot's name is written before the
// slot is marked used, and the mark is taken away before the name changes.
constexpr int SLOTS = 32;
char slot_names[SLOTS][PATH_MAX];
std::atomic<bool> slot_used[SLOTS];

// The copy takes the ending zero too, so a name may hold at most PATH_MAX - 1 bytes. Gives -1 when
// it is longer or every slot is taken.
int take_slot(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < SLOTS; ++i) {
        if (slot_used[i].load(std::memory_order_acquire)) continue;
        std::memcpy(slot_names[i], name.c_str(), name.size() + 1);
        slot_used[i].store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void free_slot(int slot) {
    if (slot >= 0) slot_used[slot].store(false, std::memory_order_release);
}

// Runs as a signal handler, so it keeps to calls allowed there, such as unlink and raise. The
// signal raised at the end is still blocked while the handler runs and takes effect once it
// returns.
extern "C" void remove_and_end(int sig) {
    const int saved = errno;
    for (int i = 0; i < SLOTS; ++i)
        if (slot_used[i].load(std::memory_order_acquire)) ::unlink(slot_names[i]);
    errno = saved;
    ::raise(sig);  // the handler was reset: the default action ends the process
}

// The directory part of `path`, with its slash ("" for a bare name).
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The signals that stay blocked around a rename and the freeing of its
// slot, so that a signal never falls between the two.
struct signals_held {
    sigset_t old{};
    signals_held() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
};

mode_t new_file_mode() {
    // umask tells the old mask only by setting a new one, so it is put back at once. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

staged_file::staged_file(staged_file&& other) noexcept { *this = std::move(other); }

staged_file& staged_file::operator=(staged_file&& other) noexcept {
    if (this != &other) {
        discard();
        final_ = std::move(other.final_);
        temp_ = std::move(other.temp_);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

std::string staged_file::temporary_name(const std::string& path) {
    const std::string dir = directory_of(path);
    std::string name = path.substr(dir.size());
    long most = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (most <= 0) most = NAME_MAX;
    // The leading dot and the seven bytes of .XXXXXX take 8: with a limit of 255, NAME keeps at
    // most 247 bytes.
    const std::size_t room = static_cast<std::size_t>(std::max(0L, most - 8));  // ". .XXXXXX"
    if (name.size() > room) name.resize(room);
    return dir + "." + name + ".XXXXXX";
}

staged_file::outcome staged_file::stage(const std::string& path, output_file& file, int& error) {
    discard();
    std::string dest = path;
    mode_t mode = 0;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // The link is followed to its end first, because renaming onto the link's own name
            // would replace the link and leave the file it leads to unchanged.
            char* real = ::realpath(path.c_str(), nullptr);
            if (real == nullptr) return outcome::in_place;  // leads nowhere yet
            dest = real;
            std::free(real);
            if (::stat(dest.c_str(), &st) != 0) return outcome::in_place;
        }
        if (!S_ISREG(st.st_mode)) return outcome::in_place;
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = new_file_mode();
    } else {
        error = errno;
        return outcome::failed;
    }
    std::string temp = temporary_name(dest);
    signals_held held;  // made and listed for removal as one step
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return outcome::failed;
    }
    const int slot = take_slot(temp);
    // mkostemp makes the file with mode 0600, so the wanted mode is set explicitly; fchmod is not
    // subject to the umask.
    if (slot < 0 || ::fchmod(fd, mode) != 0) {
        error = slot < 0 ? ENAMETOOLONG : errno;
        free_slot(slot);
        ::unlink(temp.c_str());
        ::close(fd);
        return outcome::failed;
    }
    final_ = std::move(dest);
    temp_ = std::move(temp);
    slot_ = slot;
    // Reached only when every step has succeeded: on the other outcomes the caller's file is left
    // as it was.
    file = output_file(fd, path, true);
    return outcome::staged;
}

bool staged_file::publish() {
    // With nothing staged there is nothing to rename, which counts as success, so a second call
    // does no harm.
    if (slot_ < 0) return true;
    signals_held held;
    if (::rename(temp_.c_str(), final_.c_str()) != 0) {
        // The unlink in discard may change errno, and the caller needs the rename's reason.
        const int e = errno;
        discard();
        errno = e;
        return false;
    }
    free_slot(std::exchange(slot_, -1));
    return true;
}

void staged_file::discard() {
    if (slot_ < 0) return;
    signals_held held;
    ::unlink(temp_.c_str());
    free_slot(std::exchange(slot_, -1));
}

void staged_file::remove_at_signals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was {};
        // A signal ignored from the start, as SIGHUP is under nohup, stays ignored.
        if (::sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = remove_and_end;
        sigemptyset(&act.sa_mask);
        // While one of the three is handled the others wait, so the removal is not interrupted by
        // a second one.
        for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&act.sa_mask, other);
        act.sa_flags = static_cast<int>(SA_RESETHAND);
        ::sigaction(sig, &act, nullptr);
    }
}

bool open_scratch_beside(const std::string& path, output_file& file) {
    const std::string dir = directory_of(path);
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {  // a file system without unnamed files
        // The name is unlinked as soon as the file is open; the data lives on until the descriptor
        // is closed.
        std::string name = staged_file::temporary_name(path);
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return false;
        ::unlink(name.c_str());
    }
    file = output_file(fd, path, true);
    return true;
}

}  // namespace tandoscan
