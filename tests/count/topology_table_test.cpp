#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "count/counted_sample.hpp"

namespace qesta::test {
namespace {

using Contents = std::vector<std::pair<TopologyKey, unsigned>>;

TEST(TopologyTable, CountsEachTopologyWhateverTheOrderOfItsIds) {
    TopologyTable table;
    std::vector<TopologyKey> added = {{5, 1, 9}, {9, 5, 1}, {2}, {1, 9, 5}, {}, {2}};
    for (TopologyKey& ids : added)
        table.add(ids);
    EXPECT_EQ(added[0], (TopologyKey{1, 5, 9}));  // sorted in place
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(contents(table), (Contents{{{1, 5, 9}, 3}, {{2}, 2}, {{}, 1}}));
}

TEST(TopologyTable, PrefixesAreTopologiesOfTheirOwn) {
    TopologyTable table(2, 0);  // one hash for all
    for (TopologyKey ids : {TopologyKey{1, 2, 3}, {1, 2}, {1, 2, 3, 4}, {}, {1, 2}, {1}, {2, 3}})
        table.add(ids);
    EXPECT_EQ(contents(table),
              (Contents{{{1, 2, 3}, 1}, {{1, 2}, 2}, {{1, 2, 3, 4}, 1}, {{}, 1}, {{1}, 1}, {{2, 3}, 1}}));
}

TEST(TopologyTable, IdsOfEveryCodeLengthComeBackAsAdded) {
    // Ids and gaps around each varint length: 2^7, 2^14, 2^21, 2^28.
    const TopologyKey wide = {
        0,        127,         128,        (1u << 14) - 1, 1u << 14, (1u << 21) - 1, 1u << 21, (1u << 28) - 1,
        1u << 28, 0xFFFFFFFEu, 0xFFFFFFFFu};
    TopologyTable table;
    TopologyKey ids = wide;
    std::reverse(ids.begin(), ids.end());
    table.add(ids);
    TopologyKey sparse = {1u << 30, 5, 1u << 20};
    table.add(sparse);
    ids = wide;
    table.add(ids);
    EXPECT_EQ(contents(table), (Contents{{wide, 2}, {{5, 1u << 20, 1u << 30}, 1}}));
}

TEST(TopologyTable, CountsPastSixteenBits) {
    TopologyTable table;
    for (unsigned i = 0; i < 70000; ++i) {
        TopologyKey ids = {3, 1, 2};
        table.add(ids);
    }
    EXPECT_EQ(contents(table), (Contents{{{1, 2, 3}, 70000}}));
}

// Blocks of any size visit every topology once, in the order of forEach, the own
// table's first and the adopted tables' renumbered, and each block has as many as
// it says; also when the own table's records fill many chunks of its arena.
TEST(SubsetTopologies, BlocksVisitEveryTopologyInOrder) {
    for (unsigned more : {0u, 40u, 600u}) {
        SubsetTopologies other;
        for (TopologyKey ids : {TopologyKey{0, 1}, {1}, {0}, {0, 1}})
            other.add(ids);
        SubsetTopologies table;
        Contents expected;
        for (TopologyKey ids : {TopologyKey{4, 7}, {2}, {3, 5, 6}}) {
            table.add(ids);
            expected.emplace_back(ids, 1);
        }
        for (unsigned t = 0; t < more; ++t) {  // 30 ids of two-byte deltas each
            TopologyKey ids;
            for (CCDMap::Id id = 1000 + t; ids.size() < 30; id += 1000)
                ids.push_back(id);
            table.add(ids);
            expected.emplace_back(ids, 1);
        }
        SubsetTopologies::Renumbered renumbered;
        table.adopt(std::move(other), std::make_shared<const std::vector<CCDMap::Id>>(std::vector<CCDMap::Id>{9, 8}),
                    renumbered);
        expected.insert(expected.end(), {{{9, 8}, 2}, {{8}, 1}, {{9}, 1}});
        EXPECT_EQ(contents(table), expected) << more << " more";
        for (size_t every : {1, 2, 3, 100}) {
            Contents got;
            for (const SubsetTopologies::Block& block : table.blocks(every)) {
                const size_t before = got.size();
                table.forEachIn(block, [&](const TopologyKey& ids, unsigned count) { got.emplace_back(ids, count); });
                EXPECT_EQ(got.size() - before, block.size) << every << " a block";
            }
            EXPECT_EQ(got, expected) << more << " more, " << every << " a block";
        }
    }
    EXPECT_TRUE(SubsetTopologies().blocks(2).empty());
}

// Many random topologies, some sharing prefixes, added a random number of times
// in a random order: the table agrees with a map, however small its start and
// however many of its hashes collide.
struct Shape {
    size_t initial_slots;
    unsigned hash_bits;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.initial_slots << " slots, " << s.hash_bits << " hash bits"; }

class TopologyTableShape : public ::testing::TestWithParam<Shape> {};

TEST_P(TopologyTableShape, AgreesWithAMap) {
    std::mt19937 rng(11);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    std::vector<TopologyKey> distinct;
    for (int t = 0; t < 400; ++t) {
        TopologyKey ids;
        if (!distinct.empty() && below(4) == 0) {  // a prefix or extension of an earlier one
            ids = distinct[below(static_cast<uint32_t>(distinct.size()))];
            if (below(2) && !ids.empty())
                ids.resize(below(static_cast<uint32_t>(ids.size())));
            else
                ids.push_back(ids.empty() ? 0 : ids.back() + 1 + below(300));
        } else {
            const size_t n = 1 + below(40);
            for (uint32_t id = below(50); ids.size() < n; id += 1 + below(below(8) ? 100 : 40000))
                ids.push_back(id);
        }
        distinct.push_back(ids);
    }
    std::vector<TopologyKey> trees;
    for (const TopologyKey& ids : distinct)
        for (uint32_t k = 1 + below(3); k > 0; --k)
            trees.push_back(ids);
    std::shuffle(trees.begin(), trees.end(), rng);

    const Shape& shape = GetParam();
    TopologyTable table(shape.initial_slots, shape.hash_bits);
    std::map<TopologyKey, unsigned> expected;
    for (TopologyKey& ids : trees) {
        ++expected[ids];
        std::shuffle(ids.begin(), ids.end(), rng);
        table.add(ids);
    }
    Contents got = contents(table);
    EXPECT_EQ(table.size(), expected.size());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ((std::map<TopologyKey, unsigned>(got.begin(), got.end())), expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TopologyTableShape,
                         ::testing::Values(Shape{1024, 64}, Shape{2, 64}, Shape{4, 3}, Shape{2, 0}));

}  // namespace
}  // namespace qesta::test
