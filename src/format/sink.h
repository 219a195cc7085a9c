// What the writing side does with an output's text beyond writing it as
// it comes. Most outputs need nothing more; a few need one thing each, and
// that thing is a sink of its own beside the writing loop: a separator
// between parts (a JSON array), a head naming the first record, a head
// listing every record that has lines, text taken in and counted instead
// of written, or an output made from another's text as that is written.
// Sinks make text; they never touch a file (the driver writes what they
// make).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "format/formatter.h"

namespace tandoscan {

class text_sink {
public:
    virtual ~text_sink() = default;

    // Written before a part's first text when the file holds text already.
    virtual std::string_view separator() const { return {}; }

    // The file's head names the first record with bases: made once it is
    // there, or (`first` null) at the end of an input without one.
    virtual bool head_waits_for_record() const { return false; }
    virtual void append_first_head(std::string& /*out*/, const record_view* /*first*/) const {}

    // The file's head lists each record that has lines in it: the file is
    // made at the end, the head, the list, then the lines.
    virtual bool lists_records() const { return false; }
    virtual void append_record_head(std::string& /*out*/, const record_view& /*record*/) const {}

    // The output's text is taken in here as it is written, not written;
    // the file holds what take() gathered, made at the end.
    virtual bool takes_text() const { return false; }
    virtual void take(std::string_view /*text*/) {}
    // `hand_on`, when given, takes `out` whenever it has grown past
    // PIECE_BYTES (and leaves it empty): a long text is never held whole.
    using piece_fn = std::function<void(std::string&)>;
    static constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;
    virtual void append_taken(std::string& /*out*/, const run_totals& /*totals*/,
                              const piece_fn& /*hand_on*/ = {}) const {}
    // The output's text names records by their IDs, which the reader must
    // then keep (unchecked, unless another output needs them unique).
    virtual bool wants_ids() const { return false; }

    // The output is made from the text of output `source()` as that is
    // written: `marks` note its entries in `source_text`, which begins at
    // `source_offset` of its file (the index of the flank file).
    virtual bool derived() const { return false; }
    virtual std::size_t source() const { return 0; }
    virtual void derive(std::string& /*out*/, const record_view& /*record*/,
                        std::string_view /*source_text*/, std::span<const entry_mark> /*marks*/,
                        std::uint64_t /*source_offset*/) const {}
};

// Text written between two parts' texts when both have some.
class separator_sink final : public text_sink {
public:
    explicit separator_sink(std::string_view separator) : separator_(separator) {}
    std::string_view separator() const override { return separator_; }

private:
    std::string_view separator_;
};

}  // namespace tandoscan
