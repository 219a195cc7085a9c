#include "output/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tandoscan {

namespace {
// Written at offsets, a text this large goes on as it is, without a copy.
constexpr std::size_t OWN_BLOCK = std::size_t{64} << 10;
// Past this many bytes, a file written at offsets is given its blocks
// ahead of its end, as many more as it holds up to the largest step.
constexpr std::uint64_t ALLOCATE_FROM = std::uint64_t{4} << 20;
constexpr std::uint64_t ALLOCATE_STEP = std::uint64_t{32} << 20;
// Blocks are given ahead only while the file system has this much more
// room: what fills a disk, and which file meets the full disk first, stay
// as without them.
constexpr std::uint64_t ALLOCATE_ROOM = std::uint64_t{1} << 30;

bool has_room(int fd, std::uint64_t bytes) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 &&
           static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_bsize) >=
               ALLOCATE_ROOM + bytes;
}
}  // namespace

output_file::output_file(int fd, std::string name, bool owns_fd)
    : fd_(fd), owns_fd_(owns_fd), name_(std::move(name)) {}

output_file::output_file(output_file&& other) noexcept { *this = std::move(other); }

output_file& output_file::operator=(output_file&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) settle();  // blocks still on their way go first
        if (owns_fd_ && fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        owns_fd_ = std::exchange(other.owns_fd_, false);
        error_ = other.error_;
        written_ = other.written_;
        name_ = std::move(other.name_);
        buffer_ = std::move(other.buffer_);
        pool_ = std::exchange(other.pool_, nullptr);
        at_offsets_ = std::move(other.at_offsets_);
        base_ = other.base_;
        allocated_ = other.allocated_;
        allocate_ahead_ = std::exchange(other.allocate_ahead_, false);
        joined_ = std::exchange(other.joined_, nullptr);
    }
    return *this;
}

output_file::~output_file() {
    if (fd_ >= 0) settle();
    if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

bool output_file::write_at_offsets(write_pool& pool, bool shared) {
    struct stat st {};
    if (at_offsets_ || joined_ || written_ != 0 || !status(st) || !S_ISREG(st.st_mode))
        return false;
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) != 0) return false;  // pwrite would append
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return false;
    base_ = static_cast<std::uint64_t>(at);
    pool_ = &pool;
    at_offsets_ = std::make_unique<write_pool::target>();
    at_offsets_->fd = fd_;
    at_offsets_->shared_offset = shared;
    allocated_ = base_;
    if (shared) return true;  // its end is not its own to give blocks or cut
    // Where writing at the end of an ext4 file, blocks given ahead spare
    // each page its own reservation (a third of the time a gigabyte takes
    // to write here; on tmpfs it costs instead).
    struct statfs fs {};
    allocate_ahead_ = static_cast<std::uint64_t>(st.st_size) <= base_ && ::fstatfs(fd_, &fs) == 0 &&
                      fs.f_type == EXT4_SUPER_MAGIC;
    return true;
}

// Once the file is large, the blocks ahead of it are given to it in steps
// before the writes reach them (the file's size stays; what is not written
// is given back when the file is settled). Where the system cannot, or the
// disk is near full, the writes alone take the blocks.
void output_file::hand_on(std::string&& block) {
    const std::uint64_t bytes = block.size();
    const std::uint64_t from = base_ + written_, end = from + bytes;
    if (allocate_ahead_ && written_ + bytes >= ALLOCATE_FROM && end > allocated_) {
        const std::uint64_t start = std::max(allocated_, from);
        const std::uint64_t until = end + std::min(ALLOCATE_STEP, written_ + bytes);
        allocate_ahead_ = has_room(fd_, until - start);
        if (allocate_ahead_) {
            allocate_ahead_ = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                                          static_cast<off_t>(until - start)) == 0;
            allocated_ = until;  // a call that failed may still have given some
        }
    }
    pool_->submit(*at_offsets_, from, std::move(block));
    written_ += bytes;
}

// Every block written; a file cut where a write failed, so that it holds
// what was written before the failure and nothing after; the file's own
// offset past its last byte, for whoever writes to it next.
void output_file::settle() {
    if (!at_offsets_) return;
    pool_->wait(*at_offsets_);
    if (at_offsets_->shared_offset) return;  // written where its offset stood
    std::uint64_t end = base_ + written_;
    // Blocks given ahead and not written go back, where the file ends at
    // its last byte (cutting a file at its size frees what lies beyond).
    struct stat st {};
    bool trim = at_offsets_->error.load() != 0;
    if (trim)
        end = std::min(end, at_offsets_->failed_at.load());
    else if (allocated_ > end)
        trim = status(st) && static_cast<std::uint64_t>(st.st_size) == end;
    allocated_ = base_;
    if (trim) {
        while (::ftruncate(fd_, static_cast<off_t>(end)) != 0 && errno == EINTR) {}
    }
    ::lseek(fd_, static_cast<off_t>(end), SEEK_SET);
}

void output_file::join(output_file& into) {
    joined_ = &into;
    // A text handed on joins a buffer that holds less than FLUSH_SIZE, and
    // is added only when shorter than FLUSH_SIZE (a longer one goes out as
    // it is): the buffer never grows past this room (a message written
    // when memory has run out needs none).
    into.buffer_.reserve(2 * FLUSH_SIZE);
}

bool output_file::open(const std::string& path, output_file& file) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    file = output_file(fd, path, true);
    return true;
}

bool output_file::lock() {
    struct stat st {};
    if (!status(st) || !S_ISREG(st.st_mode)) return true;  // a device is everyone's
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    return rc == 0 || errno != EWOULDBLOCK;
}

bool output_file::copy_from(output_file& scratch) {
    // Blocks of a scratch written at offsets land first.
    if (scratch.flush() && scratch.fd_ >= 0) scratch.settle();
    if (scratch.failed()) {
        error_ = scratch.error();
        return false;
    }
    if (!flush()) return false;
    // A joined file's bytes reach the open file they share first.
    if (joined_ && !joined_->flush()) return false;
    off_t from = 0;
    std::uint64_t left = scratch.written_;
    // The kernel copies without a trip through this process where it can.
    while (left > 0 && error_ == 0) {
        ssize_t n = ::copy_file_range(scratch.fd_, &from, fd_, nullptr, left, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        left -= static_cast<std::uint64_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    std::vector<char> block(left > 0 ? FLUSH_SIZE : 0);
    while (left > 0 && error_ == 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (!scratch.read_at(static_cast<std::uint64_t>(from), block.data(), n)) {
            error_ = scratch.error_;
            break;
        }
        send(block.data(), n);
        from += static_cast<off_t>(n);
        left -= n;
    }
    return error_ == 0;
}

bool output_file::finish_writes() {
    const bool ok = flush();
    if (fd_ >= 0) settle();
    return ok && !failed();
}

bool output_file::read_at(std::uint64_t at, char* into, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::pread(fd_, into, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (error_ == 0) error_ = got < 0 ? errno : EIO;
            return false;
        }
        into += got;
        n -= static_cast<std::size_t>(got);
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool output_file::truncate() {
    struct stat st {};
    if (!status(st)) return false;
    return !S_ISREG(st.st_mode) || ::ftruncate(fd_, 0) == 0;
}

bool output_file::status(struct stat& st) const { return ::fstat(fd_, &st) == 0; }

void output_file::write(std::string&& text) {
    if (!at_offsets_ || text.size() < OWN_BLOCK) {
        write(std::string_view(text));
        return;
    }
    if (failed()) return;
    if (!buffer_.empty() && !drain()) return;
    hand_on(std::move(text));
}

void output_file::write_whole(std::string&& text) {
    if (at_offsets_ || joined_ || text.size() < OWN_BLOCK) {
        write(std::move(text));
        return;
    }
    if (failed()) return;
    if (!buffer_.empty() && !drain()) return;
    send(text.data(), text.size());
}

void output_file::write(std::string_view bytes) {
    if (failed()) return;
    if (bytes.size() >= FLUSH_SIZE && !at_offsets_) {
        // Large blocks go straight to the file, without a copy.
        if (!buffer_.empty() && !drain()) return;
        send(bytes.data(), bytes.size());
        return;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= FLUSH_SIZE) drain();
}

bool output_file::drain() {
    if (at_offsets_) {
        hand_on(std::move(buffer_));
        buffer_ = std::string();
        buffer_.reserve(FLUSH_SIZE);
        return !failed();
    }
    send(buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_ == 0;
}

void output_file::send(const char* data, std::size_t left) {
    if (joined_) {
        joined_->write(std::string_view(data, left));
        written_ += left;
        return;
    }
    while (left > 0 && error_ == 0) {
        ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            break;
        }
        if (n == 0) {
            error_ = EIO;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
}

bool output_file::flush() {
    if (fd_ < 0) return !failed();
    if (!failed() && !buffer_.empty()) drain();
    return !failed();
}

void output_file::write_now(std::string_view bytes) {
    if (!flush()) return;
    if (joined_) {
        joined_->write_now(bytes);
        written_ += bytes.size();
        return;
    }
    if (at_offsets_) {
        hand_on(std::string(bytes));
        return;
    }
    send(bytes.data(), bytes.size());
}

bool output_file::close() {
    bool ok = flush();
    if (fd_ >= 0) {
        settle();
        ok = !failed() && ok;
    }
    if (owns_fd_ && fd_ >= 0) {
        if (::close(fd_) != 0 && error_ == 0) {
            error_ = errno;
            ok = false;
        }
    }
    fd_ = -1;
    return ok;
}

}  // namespace tandoscan
