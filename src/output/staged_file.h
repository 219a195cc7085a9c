// A file that appears whole or not at all: it is written under a temporary
// name beside its final one and renamed into place once complete. Until
// then a file of the final name stays as it was; a run that stops without
// finishing it (a failure, SIGINT, SIGTERM, SIGHUP) leaves no trace of it.
#pragma once

#include <sys/types.h>

#include <string>

#include "output/output_file.h"

namespace tandoscan {

class staged_file {
public:
    staged_file() = default;
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    staged_file(staged_file&& other) noexcept;
    staged_file& operator=(staged_file&& other) noexcept;
    ~staged_file() { discard(); }  // not published: removed

    enum class outcome {
        staged,    // `file` is open on the temporary file
        in_place,  // the final name is no regular file of its own (a device,
                   // a FIFO, a link that leads nowhere): open it as it is
        failed,    // no file can be made beside it; `error` says why
    };
    // Makes the temporary file for `path` (for a link, beside the file it
    // leads to), with the mode of the file it replaces, or the mode a new
    // file gets, and opens `file` on it; messages name it `path`.
    outcome stage(const std::string& path, output_file& file, int& error);
    // Renames the temporary file to its final name. False (errno set) on
    // failure; the temporary file is then removed.
    bool publish();
    // Removes the temporary file, if any.
    void discard();
    bool is_staged() const { return slot_ >= 0; }
    // The file the temporary one replaces once published.
    const std::string& destination() const { return final_; }
    // The temporary file's name, while staged.
    const std::string& temporary() const { return temp_; }

    // Removes every temporary file at SIGINT, SIGTERM and SIGHUP (where
    // they are not ignored), then ends the process by the same signal.
    static void remove_at_signals();
    // The name for a file beside `path` made by mkstemp: `.NAME.XXXXXX` in
    // its directory, NAME cut so that the name fits the file system.
    static std::string temporary_name(const std::string& path);

private:
    std::string final_, temp_;
    int slot_ = -1;  // in the list the signal handler removes
};

// Opens a scratch file in the directory of `path` that has no name (it is
// gone once closed); messages name it `path`. False (errno set) when none
// can be made.
bool open_scratch_beside(const std::string& path, output_file& file);

}  // namespace tandoscan
