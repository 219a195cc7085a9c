// Test helper: parts written as the run's writing loop writes them, into
// strings in place of files. Each output's text of a part goes out up to
// each cut; the output's separator comes before a part's first text when
// the output holds text already; the index is made from its source's text
// and the marks as it is written; a pass in pieces has its progress lines
// made at its pass cut from the count there and what its parts kept; a
// file that lists its records gets a head line for each record with lines
// in it; at the input's end every output gets its tail.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/sink.h"
#include "output/outputs.h"
#include "work/part.h"
#include "work/progress.h"
#include "work/part_maker.h"
#include "work/pass.h"

namespace tandoscan::testing_support {

// Everything a run hands to its streams: the progress lines, each
// output's text (less what is written when it is opened) and, for each
// output whose head lists its records, those head lines.
struct streams {
    std::string log;
    std::vector<std::string> files, heads;
    bool operator==(const streams&) const = default;
};

// Whether `got` is `want`; if not, where the first stream that differs
// first differs.
inline testing::AssertionResult same_streams(const streams& got, const streams& want) {
    const auto differ = [](std::string_view what, const std::string& a, const std::string& b) {
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        const std::size_t from = at < 40 ? 0 : at - 40;
        return testing::AssertionFailure()
               << what << " differs at byte " << at << " (" << a.size() << " bytes, want "
               << b.size() << "): got \"" << a.substr(from, 80) << "\", want \""
               << b.substr(from, 80) << "\"";
    };
    if (got.log != want.log) return differ("the log", got.log, want.log);
    for (std::size_t i = 0; i < std::max(got.files.size(), want.files.size()); ++i) {
        const std::string none;
        const std::string& a = i < got.files.size() ? got.files[i] : none;
        const std::string& b = i < want.files.size() ? want.files[i] : none;
        if (a != b) return differ("output " + std::to_string(i), a, b);
    }
    for (std::size_t i = 0; i < std::max(got.heads.size(), want.heads.size()); ++i) {
        const std::string none;
        const std::string& a = i < got.heads.size() ? got.heads[i] : none;
        const std::string& b = i < want.heads.size() ? want.heads[i] : none;
        if (a != b) return differ("the record heads of output " + std::to_string(i), a, b);
    }
    return testing::AssertionSuccess();
}

// The sinks of a run's outputs, in list order.
inline std::vector<text_sink*> sinks_of(const std::vector<output>& outputs) {
    std::vector<text_sink*> sinks;
    for (const output& out : outputs) sinks.push_back(out.sink.get());
    return sinks;
}

class part_writer {
public:
    // `sinks`: the sink of each output of the plan (none given: every
    // output's text written as it is).
    explicit part_writer(const format_plan& plan, std::vector<text_sink*> sinks = {})
        : plan_(plan), sinks_(std::move(sinks)) {
        sinks_.resize(plan.formatters.size(), nullptr);
        for (text_sink*& s : sinks_)
            if (s == nullptr) s = &plain_;
        out_.files.resize(plan.formatters.size());
        out_.heads.resize(plan.formatters.size());
        record_text_.assign(plan.formatters.size(), 0);
    }

    // Called each time the loop has written up to a cut or a part's end.
    void at_each_stop(std::function<void()> stop) { stop_ = std::move(stop); }

    // Writes `p`; false once it wrote the input's end (nothing may follow).
    bool write(const part& p) {
        EXPECT_FALSE(ended_) << "a part after the input's end";
        const std::size_t n = plan_.formatters.size(), stride = n + 2;
        EXPECT_EQ(p.texts.size(), n);
        EXPECT_EQ(p.at.size(), p.cuts.size() * stride) << "a cut's positions";
        if (p.texts.size() != n || p.at.size() != p.cuts.size() * stride) return false;
        cursor_.assign(stride, 0);
        started_.assign(n, false);
        part_start_.clear();
        for (const std::string& f : out_.files) part_start_.push_back(f.size());
        bool kept_counted = false;
        for (std::size_t c = 0; c < p.cuts.size(); ++c) {
            const std::uint64_t* at = &p.at[c * stride];
            const cut& k = p.cuts[c];
            write_to(p, at);
            if (k.what != cut::kind::record) {
                if (k.what == cut::kind::pass) {
                    // A pass in pieces: its progress lines made here.
                    if (k.value >= 0)
                        append_pass_log(out_.log, plan_, k.value, pass_kept_ + p.kept);
                    pass_kept_ = 0;
                    kept_counted = true;
                }
                stop();
                continue;
            }
            pass_kept_ = 0;
            kept_counted = true;
            EXPECT_LT(static_cast<std::size_t>(k.value), p.records.size()) << "a record cut";
            if (static_cast<std::size_t>(k.value) >= p.records.size()) return false;
            const record_entry& entry = p.records[static_cast<std::size_t>(k.value)];
            end_record();
            stop();
            if (entry.status != read_status::record) {
                EXPECT_EQ(c + 1, p.cuts.size()) << "cuts after the input's end";
                ended_ = true;
                for (std::size_t i = 0; i < n; ++i) {
                    plan_.formatters[i]->append_tail(out_.files[i], totals_);
                    sinks_[i]->append_taken(out_.files[i], totals_);
                }
                return false;
            }
            ++totals_.records;
            totals_.bases += entry.view.bases;
            if (entry.view.bases == 0) continue;  // no lines; skipped
            record_ = entry.view;
            has_record_ = true;
            record_keep_ = p.keep;
        }
        std::vector<std::uint64_t> end;
        for (const std::string& t : p.texts) end.push_back(t.size());
        end.push_back(p.log.size());
        end.push_back(p.marks.size());
        write_to(p, end.data());
        if (!kept_counted) pass_kept_ += p.kept;
        stop();
        return true;
    }

    const streams& written() const { return out_; }
    // Room for texts as long as those of `like`, taken beforehand: what the
    // writer gathers then does not grow while the work runs (a test of the
    // work under a limit of memory watches the work's growth, not its own).
    void reserve_like(const streams& like) {
        out_.log.reserve(like.log.size());
        for (std::size_t i = 0; i < out_.files.size() && i < like.files.size(); ++i)
            out_.files[i].reserve(like.files[i].size());
        for (std::size_t i = 0; i < out_.heads.size() && i < like.heads.size(); ++i)
            out_.heads[i].reserve(like.heads[i].size());
    }
    bool ended() const { return ended_; }

private:
    void stop() {
        if (stop_) stop_();
    }

    void write_to(const part& p, const std::uint64_t* at) {
        const std::size_t n = plan_.formatters.size();
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_LE(cursor_[i], at[i]) << "output " << i;
            EXPECT_LE(at[i], p.texts[i].size()) << "output " << i;
        }
        EXPECT_LE(cursor_[n], at[n]);
        EXPECT_LE(at[n], p.log.size());
        EXPECT_LE(cursor_[n + 1], at[n + 1]);
        EXPECT_LE(at[n + 1], p.marks.size());
        const std::uint64_t marks_from = cursor_[n + 1], marks_to = at[n + 1];
        for (std::size_t i = 0; i < n; ++i) {
            text_sink& f = *sinks_[i];
            if (f.derived()) {
                if (marks_to == marks_from) continue;
                const std::size_t source = f.source();
                f.derive(
                    out_.files[i], record_, p.texts[source],
                    std::span<const entry_mark>(p.marks).subspan(marks_from, marks_to - marks_from),
                    part_start_[source]);
                continue;
            }
            const std::uint64_t from = cursor_[i], to = at[i];
            if (to <= from) continue;
            cursor_[i] = to;
            const std::string_view text = std::string_view(p.texts[i]).substr(from, to - from);
            record_text_[i] += text.size();
            if (f.takes_text()) {
                f.take(text);
                continue;
            }
            if (!started_[i] && !out_.files[i].empty()) out_.files[i] += f.separator();
            started_[i] = true;
            out_.files[i] += text;
        }
        cursor_[n + 1] = marks_to;
        if (at[n] > cursor_[n]) {
            out_.log.append(p.log, cursor_[n], at[n] - cursor_[n]);
            cursor_[n] = at[n];
        }
    }

    // The record written so far ends: the files that list their records
    // note it when it has lines in them.
    void end_record() {
        for (std::size_t i = 0; i < record_text_.size(); ++i) {
            const text_sink& f = *sinks_[i];
            if (has_record_ && record_text_[i] > 0 && f.lists_records())
                f.append_record_head(out_.heads[i], record_);
            record_text_[i] = 0;
        }
        has_record_ = false;
        record_ = {};
        record_keep_.reset();
    }

    const format_plan& plan_;
    text_sink plain_;
    std::vector<text_sink*> sinks_;
    streams out_;
    std::function<void()> stop_;
    std::vector<std::uint64_t> cursor_;       // [output texts, log, marks]
    std::vector<std::uint64_t> part_start_;   // [output]
    std::vector<bool> started_;               // [output]
    std::vector<std::uint64_t> record_text_;  // [output]: the current record's text so far
    record_view record_{};
    bool has_record_ = false;
    std::shared_ptr<const void> record_keep_;
    std::int64_t pass_kept_ = 0;
    run_totals totals_;
    bool ended_ = false;
};

}  // namespace tandoscan::testing_support
