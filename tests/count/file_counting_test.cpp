#include "count/file_counting.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "count/counted_sample.hpp"
#include "test_util.hpp"

namespace qesta::test {
namespace {

// What counting a run's tree files gives: the counts, the files' tree counts, or the error.
struct Counted {
    std::vector<KeyCounts> keys;
    std::vector<std::map<std::set<std::vector<uint64_t>>, unsigned>> topologies;
    std::vector<std::pair<unsigned, unsigned>> reported;
    std::string error;
    bool operator==(const Counted& o) const {
        return keys == o.keys && topologies == o.topologies && reported == o.reported && error == o.error;
    }
};

Counted countSubsets(const std::vector<ListEntry>& subsets, unsigned threads, int root_at = 1, unsigned skip = 0) {
    Counted result;
    TaxonTable taxa;
    try {
        TreeCounter counter = countTreeFiles(
            subsets, skip, root_at, threads, taxa,
            [&](unsigned subset, const std::string&, unsigned trees) { result.reported.emplace_back(subset, trees); });
        result.keys = dump(counter.ccdmap());
        for (const SubsetTopologies& table : counter.takeTopologies())
            result.topologies.push_back(topologyCounts(counter.ccdmap(), table));
    } catch (const XQesta& x) {
        result.error = x.what();
    }
    return result;
}

// Every file a subset of its own.
Counted countFiles(const std::vector<std::string>& names, unsigned threads, int root_at = 1, unsigned skip = 0) {
    std::vector<ListEntry> subsets;
    for (const std::string& name : names)
        subsets.push_back({name, {name}});
    return countSubsets(subsets, threads, root_at, skip);
}

// Few large files, and many small ones that the threads take in batches.
TEST(FileCounting, EveryThreadCountGivesTheCountsOfOne) {
    std::mt19937 rng(5);
    for (auto [nfiles, trees_per_file] : {std::pair{9u, 20u}, std::pair{60u, 3u}}) {
        TempDir dir;
        std::vector<std::string> names;
        for (unsigned f = 0; f < nfiles; ++f) {
            std::vector<std::string> trees;
            for (unsigned k = 0; k < trees_per_file + 7 * (f % 9); ++k)
                trees.push_back(randomTree(rng, 9));
            names.push_back(dir.file("f" + std::to_string(f) + ".t"));
            writeFile(names.back(), nexusTreeFile(9, trees));
        }
        const Counted one = countFiles(names, 1);
        ASSERT_EQ(one.error, "");
        for (unsigned threads : {2u, 3u, 7u, 16u}) {
            SCOPED_TRACE(std::to_string(nfiles) + " files, " + std::to_string(threads) + " threads");
            const Counted many = countFiles(names, threads);
            EXPECT_TRUE(many == one);
        }
    }
}

// Few files and many threads: the files are counted side by side, each on as many threads
// as its size asks for (file_sharing_test.cpp shares one file's statements).
TEST(FileCounting, FilesSharedAmongThreadsGiveTheCountsOfOne) {
    std::mt19937 rng(6);
    TempDir dir;
    std::vector<std::string> names;
    for (unsigned f = 0; f < 2; ++f) {
        std::vector<std::string> trees;
        for (unsigned k = 0; k < 5000 + 300 * f; ++k)
            trees.push_back(randomTree(rng, 9));
        names.push_back(dir.file("f" + std::to_string(f) + ".t"));
        writeFile(names.back(), nexusTreeFile(9, trees));
    }
    const Counted one = countFiles(names, 1);
    ASSERT_EQ(one.error, "");
    for (unsigned threads : {4u, 5u, 16u}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(countFiles(names, threads) == one);
    }
}

// n copies of a text, with others at the given places.
std::vector<std::string> many(size_t n, const std::string& text,
                              const std::vector<std::pair<size_t, std::string>>& at) {
    std::vector<std::string> texts(n, text);
    for (const auto& [i, other] : at)
        texts[i] = other;
    return texts;
}

// Errors are those of one thread: the first faulty file's, in the words it gets after the files before it.
TEST(FileCounting, ErrorsAreThoseOfOneThread) {
    const std::string good = nexusTreeFile(5, {"(1,2,(3,(4,5)))", "(1,3,(2,(4,5)))"});
    const std::string short_tree = nexusTreeFile(5, {"(1,2,(3,5))"});
    const std::string other_taxa = "#NEXUS\nbegin trees;\n translate 1 A, 2 B;\n tree t = (1,2);\nend;\n";
    struct Case {
        std::vector<std::string> texts;  // of files f0.t, f1.t, ...; "" for a missing file
        std::string error;
    };
    const Case cases[] = {
        {{good, short_tree}, "ERROR: Tree description has 4 leaves but earlier trees had 5"},
        {{short_tree, good},
         "ERROR: Leaf label (5) at position 8 in tree description is not a taxon number from 1 "
         "to 4 (the number of leaves)"},
        {{good, good, other_taxa, ""}, "Qesta requires taxa to be the same for all tree files processed."},
        {{good, "", short_tree}, "Could not read file {dir}/f1.t"},
        {{good, good, good}, ""},
        // Many files go to the threads in batches: a fault in the middle of one.
        {many(40, good, {{22, short_tree}}), "ERROR: Tree description has 4 leaves but earlier trees had 5"},
        {many(40, good, {{23, ""}}), "Could not read file {dir}/f23.t"},
        // Few files, each shared among threads: a fault far into the first.
        {{nexusTreeFile(5, many(5000, "(1,2,(3,(4,5)))", {{4321, "(1,2,(3,5))"}})), good},
         "ERROR: Tree description has 4 leaves but earlier trees had 5"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> names;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            names.push_back(dir.file("f" + std::to_string(i) + ".t"));
            if (!c.texts[i].empty())
                writeFile(names.back(), c.texts[i]);
        }
        std::string error = c.error;
        if (error.find("{dir}") != std::string::npos)
            error.replace(error.find("{dir}"), 5, dir.path());
        const Counted one = countFiles(names, 1);
        EXPECT_EQ(one.error, error);
        for (unsigned threads : {2u, 3u, 7u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + error);
            EXPECT_TRUE(countFiles(names, threads) == one);
        }
    }
}

// Tree descriptions over taxa 1..9 (one digit each) with every taxon number t replaced by what relabel(t) gives.
std::vector<std::string> relabelled(const std::vector<std::string>& trees, std::string (*relabel)(char)) {
    std::vector<std::string> out;
    for (const std::string& tree : trees) {
        std::string text;
        for (char c : tree)
            text += isdigit(static_cast<unsigned char>(c)) ? relabel(c) : std::string(1, c);
        out.push_back(text);
    }
    return out;
}

// Subsets of several files, numbered and named differently: each subset counts as one
// file holding all their trees would (after each file's skip), for every thread count.
TEST(FileCounting, SubsetsPoolTheirFilesForEveryThreadCount) {
    std::mt19937 rng(11);
    TempDir dir;
    std::vector<std::vector<std::string>> trees(7);
    std::vector<std::string> names;
    for (unsigned f = 0; f < trees.size(); ++f) {
        for (unsigned k = 0; k < 12; ++k)
            trees[f].push_back(randomTree(rng, 7));
        names.push_back(dir.file("f" + std::to_string(f) + ".t"));
        writeFile(names.back(), nexusTreeFile(7, trees[f]));
    }
    // f1 again with its taxa named in a Newick file; f2 again with taxon t numbered 8 - t.
    std::string newick;
    for (const std::string& tree : relabelled(trees[1], [](char c) { return std::string("t") + c; }))
        newick += tree + ";\n";
    writeFile(dir.file("f1.nwk"), newick);
    std::string renumbered = "#NEXUS\nbegin trees;\n translate\n";
    for (unsigned t = 1; t <= 7; ++t)
        renumbered += "  " + std::to_string(8 - t) + " t" + std::to_string(t) + (t < 7 ? ",\n" : ";\n");
    for (const std::string& tree : relabelled(trees[2], [](char c) { return std::string(1, char('8' - (c - '0'))); }))
        renumbered += " tree t = " + tree + ";\n";
    writeFile(dir.file("f2-renumbered.t"), renumbered + "end;\n");
    std::vector<std::string> pooled;
    for (unsigned f = 0; f < 3; ++f)
        pooled.insert(pooled.end(), trees[f].begin() + 2, trees[f].end());
    writeFile(dir.file("pooled.t"), nexusTreeFile(7, pooled));

    const std::vector<ListEntry> subsets = {
        {"s0", {names[0], dir.file("f1.nwk"), dir.file("f2-renumbered.t")}},
        {"s1", {names[3]}},
        {"s2", {names[4], names[5], names[6]}},
    };
    const Counted one = countSubsets(subsets, 1, 1, 2);
    ASSERT_EQ(one.error, "");
    EXPECT_EQ(one.reported, (std::vector<std::pair<unsigned, unsigned>>{
                                {0, 10}, {0, 10}, {0, 10}, {1, 10}, {2, 10}, {2, 10}, {2, 10}}));
    for (unsigned threads : {2u, 7u, 16u}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(countSubsets(subsets, threads, 1, 2) == one);
    }
    const Counted pooled_count = countSubsets({{"s0", {dir.file("pooled.t")}}}, 1, 1, 0);
    const Counted subset_count = countSubsets({subsets[0]}, 1, 1, 2);
    EXPECT_EQ(pooled_count.keys, subset_count.keys);
    EXPECT_EQ(pooled_count.topologies, subset_count.topologies);
}

// Batches of files that run across the subsets' bounds.
TEST(FileCounting, BatchesOfSeveralSubsetsGiveTheCountsOfOne) {
    std::mt19937 rng(12);
    TempDir dir;
    std::vector<ListEntry> subsets;
    for (unsigned s = 0; s < 20; ++s) {  // 46 files: two a batch on two threads
        subsets.push_back({"s" + std::to_string(s), {}});
        for (unsigned f = 0; f < 1 + s % 4; ++f) {
            std::vector<std::string> trees;
            for (unsigned k = 0; k < 5 + f; ++k)
                trees.push_back(randomTree(rng, 8));
            subsets.back().files.push_back(dir.file("s" + std::to_string(s) + "f" + std::to_string(f) + ".t"));
            writeFile(subsets.back().files.back(), nexusTreeFile(8, trees));
        }
    }
    const Counted one = countSubsets(subsets, 1);
    ASSERT_EQ(one.error, "");
    for (unsigned threads : {2u, 3u}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(countSubsets(subsets, threads) == one);
    }
}

}  // namespace
}  // namespace qesta::test
