#include "output/bgzf_writer.h"

#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/tbx.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/threads.h"

namespace tandoscan {

namespace {

// A BGZF block holds at most this many bytes of text (bgzip's own size),
// and is at most 64 KiB compressed: an 18-byte header with the block's
// size, the deflate data, the CRC and the text's length.
constexpr std::size_t BLOCK_TEXT = 0xff00;
constexpr std::size_t BLOCK_MAX = std::size_t{1} << 16;
constexpr std::size_t HEADER = 18, TRAILER = 8;
// Blocks compressed at once, read as one batch, for each thread.
constexpr std::size_t BLOCKS_A_THREAD = 32;
// The empty block that ends every BGZF file.
constexpr unsigned char END_BLOCK[28] = {0x1f, 0x8b, 8,    4, 0, 0, 0, 0, 0, 0xff, 6, 0, 0x42, 0x43,
                                         2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0,    0, 0, 0,    0};

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Compresses `text` into one whole BGZF block at `out` (BLOCK_MAX bytes of
// room); returns its size. Text that does not shrink is stored as it is.
std::size_t make_block(std::string_view text, unsigned char* out,
                       std::vector<unsigned char>& work) {
    static constexpr unsigned char HEAD[16] = {0x1f, 0x8b, 8, 4, 0,    0,    0, 0,
                                               0,    0xff, 6, 0, 0x42, 0x43, 2, 0};
    std::memcpy(out, HEAD, sizeof HEAD);
    unsigned char* data = out + HEADER;
    const std::size_t room = BLOCK_MAX - HEADER - TRAILER;
    isal_zstream z;
    isal_deflate_stateless_init(&z);
    z.level = 1;
    work.resize(ISAL_DEF_LVL1_DEFAULT);
    z.level_buf = work.data();
    z.level_buf_size = static_cast<std::uint32_t>(work.size());
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<std::uint32_t>(text.size());
    z.next_out = data;
    z.avail_out = static_cast<std::uint32_t>(room);
    z.end_of_stream = 1;
    z.flush = NO_FLUSH;
    std::size_t n;
    if (isal_deflate_stateless(&z) == COMP_OK) {
        n = z.total_out;
    } else {  // one stored block: final, type 0, the length and its complement
        const auto len = static_cast<std::uint16_t>(text.size());
        data[0] = 1;
        data[1] = static_cast<unsigned char>(len);
        data[2] = static_cast<unsigned char>(len >> 8);
        data[3] = static_cast<unsigned char>(~len);
        data[4] = static_cast<unsigned char>(~len >> 8);
        std::memcpy(data + 5, text.data(), text.size());
        n = 5 + text.size();
    }
    const std::size_t size = HEADER + n + TRAILER;
    out[16] = static_cast<unsigned char>((size - 1) & 0xff);
    out[17] = static_cast<unsigned char>((size - 1) >> 8);
    put32(data + n,
          crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    put32(data + n + 4, static_cast<std::uint32_t>(text.size()));
    return size;
}

// The regions of the lines, pushed into a .tbi and a .csi index at once
// (which one is kept is known only once every position is seen).
class line_index {
public:
    explicit line_index(tabix_kind kind) : kind_(kind) {}
    ~line_index() {
        if (tbi_ != nullptr) hts_idx_destroy(tbi_);
        if (csi_ != nullptr) hts_idx_destroy(csi_);
    }
    line_index(const line_index&) = delete;
    line_index& operator=(const line_index&) = delete;

    // A line read for the index: a comment, or the region it names.
    struct line {
        enum { comment, region, bad } what = bad;
        std::string_view name;
        std::int64_t from = 0, to = 0;
        std::size_t end = 0;  // where its newline is, in the text read
    };

    // What `text` (without its newline) holds; needs no state: lines may
    // be read on several threads at once.
    line read(std::string_view text) const {
        line l;
        if (text.empty() || text[0] == '#') {
            l.what = line::comment;
        } else if (parse(text, l.name, l.from, l.to)) {
            l.what = line::region;
        }
        return l;
    }

    // The line `text` (without its newline), whose next line begins at
    // virtual offset `end`. False for a line that names no region.
    bool add(std::string_view text, std::uint64_t end) { return add(read(text), end); }
    bool add(const line& l, std::uint64_t end) {
        if (l.what == line::comment) {
            if (tbi_ == nullptr) first_ = end;
            return true;
        }
        if (l.what == line::bad) return false;
        if (tbi_ == nullptr) {
            tbi_ = hts_idx_init(0, HTS_FMT_TBI, first_, 14, 5);
            csi_ = hts_idx_init(0, HTS_FMT_CSI, first_, 14, (TBX_MAX_SHIFT - 14 + 2) / 3);
            if (tbi_ == nullptr || csi_ == nullptr) return false;
        }
        const std::string_view name = l.name;
        const std::int64_t from = l.from, to = l.to;
        if (names_.empty() || name != last_name()) {
            name_ends_.push_back(names_.size() + name.size());
            names_.append(name);
            names_.push_back('\0');
        }
        const int tid = static_cast<int>(name_ends_.size()) - 1;
        if (tbi_ok_ && hts_idx_push(tbi_, tid, from, to, end, 1) < 0) tbi_ok_ = false;
        return hts_idx_push(csi_, tid, from, to, end, 1) == 0;
    }

    // Saves the index: .tbi where it took every region, else .csi.
    index_made save(std::uint64_t end, const std::string& tbi_path, const std::string& csi_path) {
        if (tbi_ == nullptr) {  // no region at all
            tbi_ = hts_idx_init(0, HTS_FMT_TBI, first_, 14, 5);
            if (tbi_ == nullptr) return index_made::none;
        }
        hts_idx_t* idx = tbi_ok_ ? tbi_ : csi_;
        if (hts_idx_finish(idx, end) != 0 || !set_meta(idx)) return index_made::none;
        errno = 0;
        const int fmt = tbi_ok_ ? HTS_FMT_TBI : HTS_FMT_CSI;
        const std::string& path = tbi_ok_ ? tbi_path : csi_path;
        if (hts_idx_save_as(idx, nullptr, path.c_str(), fmt) != 0) {
            if (errno == 0) errno = EIO;
            return index_made::none;
        }
        return tbi_ok_ ? index_made::tbi : index_made::csi;
    }

private:
    std::string_view last_name() const {
        const std::size_t from = name_ends_.size() > 1 ? name_ends_[name_ends_.size() - 2] + 1 : 0;
        return std::string_view(names_).substr(from, name_ends_.back() - from);
    }

    static bool number(std::string_view field, std::int64_t& v) {
        if (field.empty() || field.size() > 18) return false;
        v = 0;
        for (char c : field) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    }

    // The region of a line as tabix takes it: 0-based start, end past it.
    bool parse(std::string_view text, std::string_view& name, std::int64_t& from,
               std::int64_t& to) const {
        std::string_view fields[5];
        int n = 0;
        for (std::size_t at = 0; n < 5;) {
            const std::size_t tab = text.find('\t', at);
            fields[n++] = text.substr(at, tab == std::string_view::npos ? tab : tab - at);
            if (tab == std::string_view::npos) break;
            at = tab + 1;
        }
        const int start = kind_ == tabix_kind::gff ? 3 : 1;  // the start's field
        if (n < start + 2) return false;
        name = fields[0];
        if (!number(fields[start], from) || !number(fields[start + 1], to)) return false;
        if (kind_ != tabix_kind::bed) from -= 1;
        return from >= 0 && to > from;
    }

    bool set_meta(hts_idx_t* idx) const {
        const tbx_conf_t one_based{TBX_GENERIC, 1, 2, 3, '#', 0};
        const tbx_conf_t conf = kind_ == tabix_kind::gff   ? tbx_conf_gff
                                : kind_ == tabix_kind::bed ? tbx_conf_bed
                                                           : one_based;
        const std::int32_t head[7] = {conf.preset,
                                      conf.sc,
                                      conf.bc,
                                      conf.ec,
                                      conf.meta_char,
                                      conf.line_skip,
                                      static_cast<std::int32_t>(names_.size())};
        auto* meta = static_cast<std::uint8_t*>(std::malloc(sizeof head + names_.size()));
        if (meta == nullptr) return false;
        std::memcpy(meta, head, sizeof head);
        std::memcpy(meta + sizeof head, names_.data(), names_.size());
        return hts_idx_set_meta(idx, static_cast<std::uint32_t>(sizeof head + names_.size()), meta,
                                0) == 0;
    }

    const tabix_kind kind_;
    hts_idx_t* tbi_ = nullptr;
    hts_idx_t* csi_ = nullptr;
    bool tbi_ok_ = true;
    std::uint64_t first_ = 0;             // where the first region's line begins
    std::string names_;                   // the records' names, each ended by a NUL
    std::vector<std::size_t> name_ends_;  // where each name's NUL is
};

}  // namespace

index_made bgzip_and_index(output_file& plain, const std::string& gz_path,
                           const std::string& tbi_path, const std::string& csi_path,
                           tabix_kind kind, int threads) {
    hts_set_log_level(HTS_LOG_OFF);  // a failure is the caller's to report
    if (!plain.finish_writes()) {
        errno = plain.error();
        return index_made::none;
    }
    output_file gz;
    if (!output_file::open(gz_path, gz) || !gz.truncate()) return index_made::none;
    const auto packed_bytes = [](const unsigned char* p, std::size_t n) {
        return std::string_view(reinterpret_cast<const char*>(p), n);
    };

    line_index index(kind);
    const int workers = std::max(1, threads);
    const std::size_t batch_blocks = BLOCKS_A_THREAD * static_cast<std::size_t>(workers);
    std::string text;     // a batch of whole blocks of text, and a line cut at its end
    std::string carried;  // the start of a line that the batch before cut
    bool cut = false;
    std::vector<unsigned char> packed(batch_blocks * BLOCK_MAX);
    std::vector<std::size_t> sizes(batch_blocks);
    std::uint64_t address = 0;  // of the next block in the file
    std::uint64_t text_at = 0;  // the text's offset of the batch's first byte
    std::vector<std::vector<unsigned char>> work(static_cast<std::size_t>(workers));
    bool ok = true;

    std::vector<std::vector<line_index::line>> lines(batch_blocks);

    // The batch in `text` (whole blocks, the last one maybe short): blocks
    // compressed at once, and the lines that begin in each block read, by
    // the same threads; then the blocks written in order and the lines
    // indexed in order.
    const auto flush_batch = [&]() -> bool {
        const std::size_t blocks = (text.size() + BLOCK_TEXT - 1) / BLOCK_TEXT;
        // The lines from `first` on begin in this batch (the one before,
        // if cut, ends at the batch's first newline), up to the last newline.
        const std::size_t first_nl = cut ? text.find('\n') : 0;
        const std::size_t first = !cut                            ? 0
                                  : first_nl == std::string::npos ? text.size()
                                                                  : first_nl + 1;
        std::atomic<std::size_t> next{0};
        const auto compress = [&](std::vector<unsigned char>& w) {
            const std::string_view all(text);
            for (std::size_t b; (b = next.fetch_add(1)) < blocks;) {
                const std::string_view block = all.substr(b * BLOCK_TEXT, BLOCK_TEXT);
                sizes[b] = make_block(block, packed.data() + b * BLOCK_MAX, w);
                std::vector<line_index::line>& found = lines[b];
                found.clear();
                std::size_t at = std::max(first, b * BLOCK_TEXT);
                if (at > first && all[at - 1] != '\n') {  // inside a line begun before
                    at = all.find('\n', at);
                    if (at == std::string_view::npos) continue;
                    ++at;
                }
                const std::size_t end = std::min(all.size(), (b + 1) * BLOCK_TEXT);
                while (at < end) {
                    const std::size_t nl = all.find('\n', at);
                    if (nl == std::string_view::npos) break;  // cut at the batch's end
                    line_index::line l = index.read(all.substr(at, nl - at));
                    l.end = nl;
                    found.push_back(l);
                    at = nl + 1;
                }
            }
        };
        {
            std::vector<lean_thread> helpers(static_cast<std::size_t>(workers - 1));
            for (std::size_t i = 0; i < helpers.size() && i + 1 < blocks; ++i)
                helpers[i].start([&compress, &w = work[i + 1]] { compress(w); });
            compress(work[0]);
        }  // joined
        std::vector<std::uint64_t> addresses(blocks + 1);
        for (std::size_t b = 0; b < blocks; ++b) {
            addresses[b] = address;
            gz.write_now(packed_bytes(packed.data() + b * BLOCK_MAX, sizes[b]));
            if (gz.failed()) return false;
            address += sizes[b];
        }
        addresses[blocks] = address;
        // The virtual offset of byte `u` of the text (u from text_at on).
        const auto voffset = [&](std::uint64_t u) {
            const std::uint64_t in = u - text_at;
            return (addresses[in / BLOCK_TEXT] << 16) | (in % BLOCK_TEXT);
        };
        if (cut) {
            if (first_nl == std::string::npos) {  // a line longer than the batch
                carried.append(text);
                text_at += text.size();
                return true;
            }
            carried.append(text, 0, first_nl);
            if (!index.add(carried, voffset(text_at + first_nl + 1))) return false;
            carried.clear();
        }
        std::size_t at = first;
        for (std::size_t b = 0; b < blocks; ++b)
            for (const line_index::line& l : lines[b]) {
                if (!index.add(l, voffset(text_at + l.end + 1))) return false;
                at = l.end + 1;
            }
        cut = at < text.size();
        carried.assign(text, at, std::string::npos);
        text_at += text.size();
        return true;
    };

    const std::uint64_t size = plain.bytes();
    for (std::uint64_t from = 0; ok && from < size;) {
        text.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(size - from, batch_blocks * BLOCK_TEXT)));
        ok = plain.read_at(from, text.data(), text.size()) && flush_batch();
        from += text.size();
    }
    if (ok && cut) ok = index.add(carried, address << 16);  // no newline at the end
    if (ok) gz.write_now(packed_bytes(END_BLOCK, sizeof END_BLOCK));
    if (!gz.close() || !ok) {
        errno = gz.failed()      ? gz.error()
                : plain.failed() ? plain.error()
                : errno != 0     ? errno
                                 : EIO;
        return index_made::none;
    }
    return index.save(address << 16, tbi_path, csi_path);
}

}  // namespace tandoscan
