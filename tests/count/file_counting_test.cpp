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

Counted countFiles(const std::vector<std::string>& names, unsigned threads, int root_at = 1, unsigned skip = 0) {
    Counted result;
    TaxonTable taxa;
    try {
        TreeCounter counter = countTreeFiles(names, skip, root_at, threads, taxa, [&](unsigned file, unsigned trees) {
            result.reported.emplace_back(file, trees);
        });
        result.keys = dump(counter.ccdmap());
        for (const SubsetTopologies& table : counter.takeTopologies())
            result.topologies.push_back(topologyCounts(counter.ccdmap(), table));
    } catch (const XQesta& x) {
        result.error = x.what();
    }
    return result;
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

// Few files and many threads: each file's statements are shared among threads in chunks.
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

}  // namespace
}  // namespace qesta::test
