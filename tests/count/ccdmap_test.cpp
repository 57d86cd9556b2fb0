#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "count/ccdmap.hpp"
#include "count/counted_sample.hpp"

namespace qesta::test {
namespace {

// Random nested clades with random children, counted in random subsets, against an ordered map of word vectors.
// Splits of four words mostly share their first two, which then do not decide the order.
TEST(CCDMap, CountsAndKeyOrderMatchAnOrderedMap) {
    std::mt19937_64 rng(3);
    for (unsigned nwords : {1u, 2u, 3u, 4u}) {
        const unsigned nsubsets = 3;
        CCDMap map;
        map.reset(nsubsets, nwords);
        std::map<std::vector<uint64_t>, std::vector<double>> expected;
        std::vector<std::vector<uint64_t>> clades;
        for (int i = 0; i < 300; ++i) {
            std::vector<uint64_t> clade(nwords);
            for (unsigned w = 0; w < nwords; ++w)  // sparse, so that clades share words
                clade[w] = nwords == 4 && w < 2 ? rng() % 2 : rng() & rng() & 0xff00ff00ff00ff0fULL;
            clades.push_back(clade);
        }
        for (int n = 0; n < 5000; ++n) {
            const std::vector<uint64_t>& clade = clades[rng() % 40 == 0 ? rng() % clades.size() : rng() % 30];
            unsigned subset = static_cast<unsigned>(rng() % nsubsets);
            std::vector<uint64_t> ccd = clade;
            for (unsigned w = 0; w < nwords; ++w)
                ccd.push_back(clade[w] & rng());
            for (unsigned w = 0; w < nwords; ++w)
                ccd.push_back(clade[w] & ~ccd[nwords + w]);
            CCDMap::Id clade_id = map.increment(clade.data(), 1, subset);
            CCDMap::Id ccd_id = map.increment(ccd.data(), 3, subset);
            ASSERT_EQ(map.cladeOf(clade_id), clade_id);
            ASSERT_EQ(map.cladeOf(ccd_id), clade_id);
            expected.try_emplace(clade, nsubsets, 0.0).first->second[subset] += 1.0;
            expected.try_emplace(ccd, nsubsets, 0.0).first->second[subset] += 1.0;
        }
        std::vector<KeyCounts> want;
        for (const auto& [key, counts] : expected)
            want.push_back({key, counts});
        EXPECT_EQ(dump(map), want) << nwords << " words";
    }
}

// Enough clades that the order is sorted in parts and merged.
TEST(Threads, KeyOrderIsTheSameForEveryThreadCount) {
    auto filled = [] {
        std::mt19937_64 rng(7);
        CCDMap map;
        map.reset(1, 2);
        for (int n = 0; n < 40000; ++n) {
            std::vector<uint64_t> clade = {rng() & rng() & rng(), rng() % 4};
            map.increment(clade.data(), 1, 0);
            std::vector<uint64_t> ccd = {clade[0], clade[1], clade[0] & rng(), clade[1] & rng(), 0, 0};
            ccd[4] = clade[0] & ~ccd[2];
            ccd[5] = clade[1] & ~ccd[3];
            map.increment(ccd.data(), 3, 0);
        }
        return map;
    };
    const CCDMap one = filled();
    const std::vector<CCDMap::Id> order = one.sortedIds(1);
    for (unsigned threads : {2u, 7u}) {
        const CCDMap many = filled();
        EXPECT_EQ(many.sortedIds(threads), order) << threads;
    }
}

// Enough keys for several blocks of the key order and of the counts, some counts
// added out of subset order and twice for one subset, as merged counters add them.
TEST(Threads, CountsInKeyOrderAreTheSameForEveryThreadCount) {
    auto filled = [] {
        std::mt19937_64 rng(11);
        CCDMap map;
        map.reset(4, 1);
        for (int n = 0; n < 30000; ++n) {
            const uint64_t clade = rng() | 3;
            const uint64_t ccd[] = {clade, clade & 1, clade & ~uint64_t(1)};
            const unsigned subset = static_cast<unsigned>(rng() % 4);
            map.incrementConditional(ccd, subset);
            if (n % 3 == 0)
                map.addCount(map.incrementConditional(ccd, 3), static_cast<unsigned>(rng() % 3), 2);
        }
        return map;
    };
    const CCDMap one = filled();
    const std::vector<KeyCounts> counts = dump(one);
    ASSERT_GT(counts.size(), 40000u);
    for (unsigned threads : {2u, 7u}) {
        const CCDMap many = filled();
        EXPECT_EQ(many.sortedIds(threads), one.sortedIds()) << threads;
        EXPECT_EQ(dump(many), counts) << threads;
    }
}

// Maps of many keys (read in ranges of their tables) and of few (read whole), some
// empty, sharing some keys and holding others alone, counted in random subsets, added
// up on any number of threads: the sum holds the counts of one map that counted them
// all, each map's ids lead to its keys there, which are found there, and every
// conditional clade to its clade.
TEST(Threads, MapsAddedUpHoldTheCountsOfOne) {
    std::mt19937_64 rng(5);
    const unsigned nsubsets = 3;
    std::vector<std::vector<uint64_t>> clades;
    for (int i = 0; i < 3000; ++i)
        clades.push_back({rng() & rng(), rng() % 8});
    std::vector<CCDMap> maps(7);
    CCDMap one;
    one.reset(nsubsets, 2);
    const int sizes[] = {20000, 5, 0, 9000, 1, 20000, 300};
    for (size_t k = 0; k < maps.size(); ++k) {
        maps[k].reset(nsubsets, 2);
        for (int n = 0; n < sizes[k]; ++n) {
            const std::vector<uint64_t>& clade = clades[rng() % (n % 2 ? 100 : clades.size())];
            const std::vector<uint64_t> ccd = {clade[0], clade[1], clade[0] & rng(), clade[1] & rng(), 0, 0};
            std::vector<uint64_t> key = ccd;
            key[4] = clade[0] & ~key[2];
            key[5] = clade[1] & ~key[3];
            const unsigned subset = static_cast<unsigned>(rng() % nsubsets);
            for (CCDMap* map : {&maps[k], &one}) {
                map->increment(clade.data(), 1, subset);
                map->increment(key.data(), 3, subset);
            }
        }
    }
    const std::vector<KeyCounts> want = dump(one);
    for (unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(threads);
        CCDMap sum;
        sum.reset(nsubsets, 2);
        std::vector<CCDMap> added = maps;  // let go of their tables
        std::vector<CCDMap*> parts;
        for (CCDMap& map : added)
            parts.push_back(&map);
        const std::vector<std::vector<CCDMap::Id>> ids = sum.addUp(parts, threads);
        EXPECT_EQ(dump(sum), want);
        ASSERT_EQ(ids.size(), maps.size());
        for (size_t k = 0; k < maps.size(); ++k) {
            ASSERT_EQ(ids[k].size(), maps[k].size());
            for (CCDMap::Id id = 0; id < maps[k].size(); ++id) {
                const CCDMap::Id there = ids[k][id];
                ASSERT_EQ(keyOf(sum, there), keyOf(maps[k], id));
                ASSERT_EQ(sum.nsplits(there), maps[k].nsplits(id));
                ASSERT_EQ(sum.lookUp(keyOf(maps[k], id).data(), maps[k].nsplits(id)), there);
                ASSERT_EQ(sum.cladeOf(there), ids[k][maps[k].cladeOf(id)]);
            }
        }
    }
}

// A tree's keys counted together, old and new ones mixed, get the ids and counts that
// counting them one by one gives: new keys (and their clades) numbered in the tree's order.
TEST(CCDMap, KeysCountedTogetherAreNumberedAsOneByOne) {
    std::mt19937_64 rng(11);
    for (unsigned nwords : {1u, 2u, 3u}) {
        std::vector<std::vector<uint64_t>> parents(60, std::vector<uint64_t>(nwords));
        for (std::vector<uint64_t>& parent : parents)
            for (uint64_t& word : parent)
                word = rng() | 1;
        CCDMap together;
        CCDMap one_by_one;
        together.reset(2, nwords);
        one_by_one.reset(2, nwords);
        for (int tree = 0; tree < 300; ++tree) {
            std::shuffle(parents.begin(), parents.end(), rng);  // a tree's clades are distinct
            const size_t n = 1 + rng() % 20;
            std::vector<uint64_t> keys;
            for (size_t i = 0; i < n; ++i) {
                const std::vector<uint64_t>& parent = parents[i];
                const uint64_t mask = rng() % 3 == 0 ? rng() : 0x5555555555555555ULL << (rng() % 2);
                keys.insert(keys.end(), parent.begin(), parent.end());
                for (uint64_t word : parent)
                    keys.push_back(word & mask);
                for (uint64_t word : parent)
                    keys.push_back(word & ~mask);
            }
            const unsigned subset = static_cast<unsigned>(rng() % 2);
            std::vector<CCDMap::Id> ids(n);
            together.incrementConditionals(keys.data(), n, subset, ids.data());
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(ids[i], one_by_one.incrementConditional(keys.data() + i * 3 * nwords, subset))
                    << nwords << " words, tree " << tree << ", key " << i;
        }
        ASSERT_EQ(together.size(), one_by_one.size());
        for (CCDMap::Id id = 0; id < together.size(); ++id)
            ASSERT_EQ(together.cladeOf(id), one_by_one.cladeOf(id));
        EXPECT_EQ(dump(together), dump(one_by_one)) << nwords << " words";
    }
}

TEST(CCDMap, KeyOrderComparesWordsFromTheFirst) {
    CCDMap map;
    map.reset(1, 2);
    // Taxon 65 alone (word 0 empty) sorts before taxon 1 alone; a clade comes before its conditional clades.
    std::vector<std::vector<uint64_t>> keys = {
        keyWords({{1}}, 2),        keyWords({{1, 65}}, 2), keyWords({{65}}, 2), keyWords({{1, 65}, {65}, {1}}, 2),
        keyWords({{1, 2, 65}}, 2),
    };
    for (const auto& key : keys)
        map.increment(key.data(), static_cast<unsigned>(key.size() / 2), 0);
    std::vector<std::vector<uint64_t>> order;
    for (CCDMap::Id id : map.sortedIds())
        order.push_back(keyOf(map, id));
    EXPECT_EQ(order, (std::vector<std::vector<uint64_t>>{keys[2], keys[0], keys[1], keys[3], keys[4]}));
    // The order is recomputed once a key is added.
    auto more = keyWords({{66}}, 2);
    map.increment(more.data(), 1, 0);
    EXPECT_EQ(map.sortedIds().size(), keys.size() + 1);
    EXPECT_EQ(map.sortedIds()[1], map.size() - 1);
}

// Many clades, each with a conditional clade, in the key order of their words sorted
// as vectors: clades whose words differ all over, share high bits (nested ones), differ
// only across the two words' border or in the lowest bits, or share their first two
// words of four; some in ranges of few keys, many in ranges of thousands.
TEST(CCDMap, KeyOrderOfManyCladesIsTheOrderOfTheirWords) {
    struct Case {
        const char* name;
        unsigned nwords;
        unsigned nclades;
        uint64_t (*word)(std::mt19937_64& rng, unsigned w);
    };
    const Case cases[] = {
        {"dense", 2, 20000, [](std::mt19937_64& rng, unsigned) { return rng(); }},
        {"sparse", 2, 20000, [](std::mt19937_64& rng, unsigned) { return rng() & rng() & rng(); }},
        {"nested", 2, 20000,
         [](std::mt19937_64& rng, unsigned w) { return w == 0 ? ~uint64_t(0) << (rng() % 4) : rng() % 64; }},
        {"border", 2, 5000,
         [](std::mt19937_64& rng, unsigned w) { return w == 0 ? 0xf0 | (rng() % 8) : (rng() % 16) << 58; }},
        {"lowest bits", 2, 3000, [](std::mt19937_64& rng, unsigned w) { return w == 0 ? 7 : 0xff00 | rng() % 256; }},
        {"first two words shared", 4, 3000,
         [](std::mt19937_64& rng, unsigned w) { return w < 2 ? uint64_t(1) << (rng() % 2) : rng() & rng(); }},
        {"one word", 1, 20000, [](std::mt19937_64& rng, unsigned) { return rng() & rng(); }},
    };
    std::mt19937_64 rng(13);
    for (const Case& c : cases) {
        CCDMap map;
        map.reset(1, c.nwords);
        std::set<std::vector<uint64_t>> keys;
        for (unsigned n = 0; n < c.nclades; ++n) {
            std::vector<uint64_t> clade(c.nwords);
            for (unsigned w = 0; w < c.nwords; ++w)
                clade[w] = c.word(rng, w);
            std::vector<uint64_t> ccd = clade;
            for (unsigned w = 0; w < c.nwords; ++w)
                ccd.push_back(clade[w] & rng());
            for (unsigned w = 0; w < c.nwords; ++w)
                ccd.push_back(clade[w] & ~ccd[c.nwords + w]);
            map.increment(clade.data(), 1, 0);
            map.increment(ccd.data(), 3, 0);
            keys.insert(clade);
            keys.insert(ccd);
        }
        for (unsigned threads : {1u, 4u}) {
            CCDMap sorted = map;
            std::vector<std::vector<uint64_t>> order;
            for (CCDMap::Id id : sorted.sortedIds(threads))
                order.push_back(keyOf(sorted, id));
            EXPECT_EQ(order, std::vector<std::vector<uint64_t>>(keys.begin(), keys.end())) << c.name << ", " << threads;
        }
    }
}

// Enough keys that the table doubles, then quadruples, several times.
TEST(CCDMap, KeysKeepTheirIdsAsTheTableGrows) {
    CCDMap map;
    map.reset(1, 1);
    const uint64_t n = 300000;
    auto key = [](uint64_t i) { return i * 0x9e3779b97f4a7c15ULL | 1; };
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t words = key(i);
        ASSERT_EQ(map.increment(&words, 1, 0), i);
    }
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t words = key(i);
        ASSERT_EQ(map.lookUp(&words, 1), std::optional<CCDMap::Id>(i));
    }
    const uint64_t absent = 2;
    EXPECT_EQ(map.lookUp(&absent, 1), std::nullopt);
}

TEST(CCDMap, ResetEmptiesTheMap) {
    CCDMap map;
    map.reset(2, 1);
    auto key = keyWords({{1, 2}});
    map.increment(key.data(), 1, 1);
    ASSERT_EQ(map.sortedIds().size(), 1u);
    map.reset(3, 2);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.sortedIds().empty());
    EXPECT_EQ(map.nsubsets(), 3u);
    EXPECT_EQ(map.nwords(), 2u);
}

}  // namespace
}  // namespace qesta::test
