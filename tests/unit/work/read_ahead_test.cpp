#include "work/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tandoscan {
namespace {

using namespace std::chrono_literals;

// Beyond the units that are always free, a unit is read only while the
// check of growth says yes (to one as large as the last); a unit let go
// asks again. Without a check, only the count and the bytes bound it.
TEST(ReadAhead, BeyondTheFreeUnitsTheGrowthCheckDecides) {
    struct row {
        const char* name;
        bool checked;
        std::size_t reads_before_wait;  // of 8 units of 1,000 bytes, at most 6 in flight
    };
    const row rows[] = {{"no check", false, 6}, {"a check that says no", true, 3}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::atomic<bool> allow{false};
        std::atomic<std::uint64_t> asked{0};
        read_ahead ahead(6, 3,
                         r.checked
                             ? read_ahead::growth_check([&](std::uint64_t, std::uint64_t bytes) {
                                   asked = bytes;
                                   return allow.load();
                               })
                             : read_ahead::growth_check());
        ahead.open();
        std::atomic<std::size_t> read{0};
        std::thread reader([&] {
            for (int i = 0; i < 8 && ahead.wait_for_room(); ++i) {
                ahead.add(1000);
                ++read;
            }
        });
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(read.load(), r.reads_before_wait);
        if (r.checked) {
            EXPECT_EQ(asked.load(), 1000u);
            ahead.let_go(1000, nullptr, nullptr);  // asks again: still no, one fewer in flight
            std::this_thread::sleep_for(10ms);
            EXPECT_EQ(read.load(), r.reads_before_wait + 1);
            allow = true;
            ahead.let_go(1000, nullptr, nullptr);  // asks again: yes, up to 6 in flight
        } else {
            for (int i = 0; i < 2; ++i) ahead.let_go(1000, nullptr, nullptr);
        }
        reader.join();
        EXPECT_EQ(read.load(), 8u);
    }
}

// Once the input has ended, what is kept to be read into again is let go,
// and what is let go later is not kept.
TEST(ReadAhead, TheInputsEndLetsSparesGo) {
    read_ahead ahead(4);
    ahead.open();
    auto buffer_of = [](std::size_t bytes) {
        sequence_buffer b;
        b.reserve_tail(bytes);
        return b;
    };
    for (int i = 0; i < 2; ++i) ahead.add(10);
    sequence_buffer kept = buffer_of(1000);
    ahead.let_go(10, &kept, nullptr);
    ahead.end_of_input();
    sequence_buffer late = buffer_of(2000);
    ahead.let_go(10, &late, nullptr);
    sequence_buffer into;
    ahead.take_spare(into);
    EXPECT_EQ(into.capacity(), 0u);
}

}  // namespace
}  // namespace tandoscan
