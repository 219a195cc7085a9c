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

// Records read one after the other, each into the buffer the one before
// last gave back: far more records than units in flight all reuse the
// same buffers, none of them fresh memory.
TEST(ReadAhead, BuffersGivenBackServeRecordAfterRecord) {
    read_ahead ahead(2);
    ahead.open();
    sequence_buffer in_flight, reading;
    reading.reserve_tail(1000);
    const char* const first = reading.reserve_tail(0);
    for (int record = 0; record < 20; ++record) {
        SCOPED_TRACE(record);
        ahead.add(10);
        if (record > 0) {
            ahead.let_go(10, &in_flight, nullptr);  // the record before is written...
            sequence_buffer().swap(in_flight);      // ...and what is not kept is gone
        }
        in_flight.swap(reading);    // this one is taken on
        ahead.take_spare(reading);  // the next is read into...
        if (record > 0) {
            EXPECT_GE(reading.capacity(), 1000u);  // ...a buffer given back
            EXPECT_EQ(in_flight.reserve_tail(0) == first, record % 2 == 0);
        }
        if (reading.capacity() == 0) reading.reserve_tail(1000);
    }
}

}  // namespace
}  // namespace tandoscan
