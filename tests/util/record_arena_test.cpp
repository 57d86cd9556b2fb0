#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/record_arena.hpp"

namespace qesta::test {
namespace {

// Records of the given lengths, each asked for with spare room, come back in order
// from place to place with their bytes as written, where they were written, whatever
// the chunks they fall in (the first of 256 bytes, each at least all before it); a
// copy holds them at the same places.
TEST(RecordArena, RecordsComeBackInOrderWhereTheyWereWritten) {
    const std::vector<std::vector<size_t>> layouts = {
        {1}, {248}, {249}, {300}, {248, 1, 1}, {100, 5000, 3, 70000, 2}, std::vector<size_t>(2000, 37),
    };
    const size_t spare = 8;
    for (const std::vector<size_t>& lengths : layouts) {
        RecordArena arena;
        std::vector<RecordArena::Place> places;
        std::vector<const uint8_t*> written;
        size_t total = 0;
        for (size_t r = 0; r < lengths.size(); ++r) {
            uint8_t* room = arena.room(lengths[r] + spare);
            std::memset(room, 0xEE, lengths[r] + spare);  // all of the room can be written
            for (size_t i = 0; i < lengths[r]; ++i)
                room[i] = static_cast<uint8_t>(r + i);
            places.push_back(arena.commit(lengths[r]));
            written.push_back(room);
            total += lengths[r];
        }
        const RecordArena copy = arena;
        for (const RecordArena* walked : {static_cast<const RecordArena*>(&arena), &copy}) {
            EXPECT_EQ(walked->size(), total);
            size_t r = 0;
            for (RecordArena::Place place = walked->begin(); place != walked->end();
                 place = walked->after(place, lengths[r++])) {
                ASSERT_LT(r, lengths.size());
                EXPECT_EQ(place, places[r]);
                if (walked == &arena) {
                    EXPECT_EQ(walked->at(place), written[r]);
                }
                for (size_t i = 0; i < lengths[r]; ++i)
                    ASSERT_EQ(walked->at(place)[i], static_cast<uint8_t>(r + i)) << "record " << r;
            }
            EXPECT_EQ(r, lengths.size());
        }
    }
}

TEST(RecordArena, EmptyRecordsTakeNoBytes) {
    RecordArena arena;
    EXPECT_TRUE(arena.empty());
    EXPECT_EQ(arena.end(), arena.begin());
    arena.room(8);
    arena.commit(0);
    EXPECT_TRUE(arena.empty());
    EXPECT_EQ(arena.end(), arena.begin());
}

}  // namespace
}  // namespace qesta::test
