/*
 * Compresses a finished text file into BGZF through htslib, then builds a tabix index over the
 * result. bgzip_file has to return before index_bgzf reads the same path, since closing the file
 * writes its last blocks. Both return false with errno set on failure.
 */
#include "bgzf_writer.h"

#include <htslib/bgzf.h>
#include <htslib/hts_log.h>
#include <htslib/tbx.h>

#include <cerrno>

namespace tandoscan {

namespace {

// What htslib would print goes unsaid: a failure is the caller's to report.
void quiet_htslib() { hts_set_log_level(HTS_LOG_OFF); }

tbx_conf_t conf_of(tabix_kind kind) {
    switch (kind) {
        case tabix_kind::gff: return tbx_conf_gff;
        case tabix_kind::bed: return tbx_conf_bed;
        case tabix_kind::one_based:
        case tabix_kind::none: break;
    }
    // Without the UCSC flag starts are read as 1-based: name in column 1, start in 2, end in 3,
    // '#' lines skipped.
    return tbx_conf_t{TBX_GENERIC, 1, 2, 3, '#', 0};
}

}  // namespace

bool bgzip_file(output_file& plain, const std::string& gz_path, int threads) {
    quiet_htslib();
    if (!plain.finish_writes()) {
        errno = plain.error();
        return false;
    }
    BGZF* gz = bgzf_open(gz_path.c_str(), "w");
    if (gz == nullptr) return false;
    if (threads > 1) bgzf_mt(gz, threads, 256);
    const bool read = plain.read_back([gz](std::string_view block) {
        return bgzf_write(gz, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    });
    // Saved first, as bgzf_close may change errno.
    const int error = errno;
    const bool closed = bgzf_close(gz) == 0;
    if (!read) errno = plain.failed() ? plain.error() : (error != 0 ? error : EIO);
    if (read && !closed && errno == 0) errno = EIO;
    return read && closed;
}

bool index_bgzf(const std::string& gz_path, const std::string& index_path, tabix_kind kind,
                bool csi, int threads) {
    quiet_htslib();
    const tbx_conf_t conf = conf_of(kind);
    // Cleared so that an older error is not reported as this one's.
    errno = 0;
    // 14 makes the smallest .csi bins 2^14 = 16384 bases wide; 0 selects .tbi.
    const bool ok = tbx_index_build3(gz_path.c_str(), index_path.c_str(), csi ? 14 : 0,
                                     threads, &conf) == 0;
    if (!ok && errno == 0) errno = EINVAL;
    return ok;
}

}  // namespace tandoscan
