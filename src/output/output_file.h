// A buffered, checked output stream over a file descriptor. Formatters
// append to `buffer`; the owner moves data to the file with write() and
// flush(). Every system call result is checked; the first failure is kept
// so that the run can stop with a message naming the file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "output/write_pool.h"

namespace tandoscan {

class output_file {
public:
    // What is buffered goes out once it holds this many bytes.
    static constexpr std::size_t FLUSH_SIZE = std::size_t{1} << 20;

    output_file() = default;
    output_file(int fd, std::string name, bool owns_fd);
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    output_file(output_file&& other) noexcept;
    output_file& operator=(output_file&& other) noexcept;
    ~output_file();

    // Opens `path` for writing, created if missing (mode 0666 less umask).
    // What the file holds stays until truncate(): the caller may first
    // look at which file it is.
    static bool open(const std::string& path, output_file& file);
    // Flushes, and waits until every block handed on is written; the file
    // stays open. False once any write failed.
    bool finish_writes();
    // Reads the file's `n` bytes from offset `at` into `into` (a file
    // open for reading too, `n` bytes of it there). False when a read
    // fails or the file is shorter (error() then says why).
    bool read_at(std::uint64_t at, char* into, std::size_t n);

    // Appends every byte written to `scratch` (which is flushed first).
    // False once any write failed.
    bool copy_from(output_file& scratch);

    // Empties a regular file (devices and pipes have nothing to empty).
    bool truncate();
    // Takes a regular file's lock for this run (flock, exclusive): false
    // when another process holds it. Where the file system has no locks,
    // and for a device or pipe, the file is taken as it is.
    bool lock();
    // The status of the open file (fstat).
    bool status(struct stat& st) const;

    // From here on, when the file is a regular one not open for appending
    // and nothing went to it yet: every block goes to its own offset
    // through `pool` (which must outlive the file), large texts without a
    // copy. The file's own offset is set past the last byte when closed.
    // A file that other writers may share (`shared`: a standard stream,
    // whose open file another process may write too) keeps to its shared
    // offset instead: its blocks are written through the pool in order,
    // where the file's offset stands, and it is never cut.
    // False when the file cannot be written so.
    bool write_at_offsets(write_pool& pool, bool shared = false);

    // From here on, what the file would write goes into `into`'s buffer
    // instead, in the order it would have been written: two descriptors of
    // one open file (standard output and standard error after 2>&1) end as
    // written, in large writes. `into` must outlive the file and shares its
    // failure with it.
    void join(output_file& into);

    bool is_open() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }

    // Appends bytes; writes the buffer out once it grows large.
    void write(std::string_view bytes);
    // The same, taking the text: written at offsets, a large one is handed
    // on as it is.
    void write(std::string&& text);
    // Hands every buffered byte to the system (or to the pool: see
    // write_at_offsets). False once any write failed.
    bool flush();
    // The same, where when the text goes out does not matter (no other
    // stream shares the file): a large text that is not written at offsets
    // goes out at once, after what is buffered, without a copy.
    void write_whole(std::string&& text);
    // Flushes, then writes `bytes` at once, without a copy: needs no memory.
    void write_now(std::string_view bytes);
    // Flushes and closes a descriptor the object owns. False on failure.
    bool close();

    bool failed() const { return error() != 0; }
    int error() const {
        return error_ != 0   ? error_
               : joined_     ? joined_->error()
               : at_offsets_ ? at_offsets_->error.load()
                             : 0;
    }
    // Bytes accepted so far (written or buffered): the file's own offset.
    std::uint64_t bytes() const { return written_ + buffer_.size(); }

private:
    bool drain();
    void send(const char* data, std::size_t n);
    void hand_on(std::string&& block);
    void settle();

    int fd_ = -1;
    bool owns_fd_ = false;
    int error_ = 0;
    std::uint64_t written_ = 0;
    std::string name_;
    std::string buffer_;
    // Written at offsets: where the first byte went, and the pool.
    write_pool* pool_ = nullptr;
    std::unique_ptr<write_pool::target> at_offsets_;
    std::uint64_t base_ = 0;
    // Blocks given to the file ahead of its end (see hand_on): up to where,
    // and whether to go on giving them.
    std::uint64_t allocated_ = 0;
    bool allocate_ahead_ = false;
    output_file* joined_ = nullptr;  // see join
};

}  // namespace tandoscan
