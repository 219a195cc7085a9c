/*
 * Buffers bytes for a file descriptor and writes them out in large blocks, keeping the first error
 * it meets. write() collects small pieces until drain() passes them to send(), which loops until
 * the bytes are out or a write fails. Once error_ is set, later writes are dropped, so a caller
 * may check at flush() or close(). The destructor writes nothing: one of those two must come
 * before it.
 */
#include "output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace tandoscan {

namespace {
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
}

OutputFile::OutputFile(int fd, std::string name, bool owns_fd)
    : fd_(fd), owns_fd_(owns_fd), name_(std::move(name)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed if owned; `other` is left with -1 and no ownership,
        // so that only one object closes it.
        if (owns_fd_ && fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        owns_fd_ = std::exchange(other.owns_fd_, false);
        error_ = other.error_;
        written_ = other.written_;
        name_ = std::move(other.name_);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

bool OutputFile::open(const std::string& path, OutputFile& file) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    file = OutputFile(fd, path, true);
    return true;
}

void OutputFile::write(std::string_view bytes) {
    if (error_ != 0) return;
    // What is buffered goes out first, so that bytes stay in call order.
    if (bytes.size() >= kFlushSize) {
        // Large blocks go straight to the file, without a copy.
        if (!buffer_.empty() && !drain()) return;
        send(bytes.data(), bytes.size());
        return;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushSize) drain();
}

bool OutputFile::drain() {
    send(buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_ == 0;
}

void OutputFile::send(const char* data, std::size_t left) {
    while (left > 0 && error_ == 0) {
        ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            break;
        }
        // A count of zero sets no errno, so EIO is recorded and the loop ends.
        if (n == 0) {
            error_ = EIO;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
}

bool OutputFile::flush() {
    if (fd_ < 0) return error_ == 0;
    if (error_ == 0 && !buffer_.empty()) drain();
    return error_ == 0;
}

bool OutputFile::close() {
    bool ok = flush();
    if (owns_fd_ && fd_ >= 0) {
        if (::close(fd_) != 0 && error_ == 0) {
            error_ = errno;
            ok = false;
        }
    }
    // A descriptor that is not owned stays open, but this object lets go of it too.
    fd_ = -1;
    return ok;
}

}  // namespace tandoscan
