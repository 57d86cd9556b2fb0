// Reading speed of tree files: a large posterior sample, one tree of a million taxa, and
// the stream of a sample plain and gzipped.
// Each benchmark writes its file under the temp directory once, then reads it whole and
// splits it into standardized descriptions per iteration; bytes_per_second is the figure.
// Build and run:
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQESTA_BENCH=ON -DQESTA_TESTS=OFF
//   cmake --build build-bench && build-bench/bench/reader_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/input_file.hpp"
#include "nexus/taxon_table.hpp"
#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"

namespace {

std::string translateStatement(unsigned ntax) {
    std::string text = "#NEXUS\n[generated sample]\nbegin trees;\n   translate\n";
    for (unsigned t = 1; t <= ntax; ++t)
        text += "      " + std::to_string(t) + " taxon_" + std::to_string(t) + (t < ntax ? ",\n" : ";\n");
    return text;
}

// A random rooted binary tree over taxa 1..ntax in Newick with edge lengths, built by
// joining random pairs of subtrees.
std::string randomNewick(unsigned ntax, std::mt19937& random) {
    std::uniform_real_distribution<double> length(0.001, 0.5);
    std::vector<std::string> parts;
    for (unsigned t = 1; t <= ntax; ++t)
        parts.push_back(std::to_string(t));
    auto moveRandomPartToBack = [&] {
        std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
        std::swap(parts[pick(random)], parts.back());
    };
    char left_edge[32];
    char right_edge[32];
    while (parts.size() > 1) {
        moveRandomPartToBack();
        std::string right = std::move(parts.back());
        parts.pop_back();
        moveRandomPartToBack();
        std::snprintf(left_edge, sizeof left_edge, ":%.6f,", length(random));
        std::snprintf(right_edge, sizeof right_edge, ":%.6f)", length(random));
        parts.back() = "(" + parts.back() + left_edge + right + right_edge;
    }
    return parts.front();
}

// A balanced tree over 2^20 taxa, written without building it: leaves in order, each pair,
// quadruple, ... opened at its first leaf and closed after its last.
std::string millionTaxonNewick(unsigned depth) {
    const unsigned ntax = 1u << depth;
    std::string text;
    text.reserve(std::size_t{ntax} * 20);
    for (unsigned t = 0; t < ntax; ++t) {
        for (unsigned d = 0; d < depth && t % (2u << d) == 0; ++d)
            text += '(';
        text += std::to_string(t + 1) + ":0.01";
        for (unsigned d = 0; d < depth && (t + 1) % (2u << d) == 0; ++d)
            text += (t + 1 == ntax && d + 1 == depth) ? ")" : "):0.02";
        if (t + 1 < ntax)
            text += ',';
    }
    return text;
}

class TreeFile {
public:
    explicit TreeFile(const std::string& content)
        : _name((std::filesystem::temp_directory_path() / ("qesta-bench-" + std::to_string(content.size()))).string()) {
        std::ofstream(_name, std::ios::binary) << content;
    }
    ~TreeFile() { std::filesystem::remove(_name); }
    TreeFile(const TreeFile&) = delete;
    TreeFile& operator=(const TreeFile&) = delete;
    const std::string& name() const { return _name; }

private:
    std::string _name;
};

std::vector<std::string> standardDescriptions(const std::string& text, const std::string& file_name) {
    qesta::TaxonTable taxa;
    qesta::TreeFileStream stream = qesta::TreeFileStream::ofText(text);
    qesta::TreeFileReader file(stream, file_name, taxa);
    qesta::DescriptionStandardizer standardizer;
    std::vector<std::string> descriptions;
    file.forEachStatement(0, [&](std::string_view statement) {
        descriptions.push_back(standardizer.standardize(statement, file.numbering()));
    });
    return descriptions;
}

void readAndSplit(benchmark::State& state, const TreeFile& file) {
    std::size_t bytes = 0;
    std::size_t trees = 0;
    std::size_t largest = 0;
    for (auto _ : state) {
        std::string text = qesta::readWholeFile(file.name());
        std::vector<std::string> descriptions = standardDescriptions(text, file.name());
        benchmark::DoNotOptimize(descriptions.data());
        bytes += text.size();
        trees = descriptions.size();
        for (const std::string& description : descriptions)
            largest = std::max(largest, description.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["trees"] = static_cast<double>(trees);
    state.counters["largest_tree_bytes"] = static_cast<double>(largest);
}

// About 200 MB: 70 000 trees of 100 taxa with edge lengths and comments, as samplers write them.
void BM_ReadPosteriorSample(benchmark::State& state) {
    static const TreeFile file = [] {
        const unsigned ntax = 100;
        std::mt19937 random(7);
        std::string text = translateStatement(ntax);
        std::vector<std::string> shapes;
        for (int i = 0; i < 50; ++i)
            shapes.push_back(randomNewick(ntax, random));
        for (unsigned gen = 0; text.size() < 200'000'000; ++gen)
            text += "   tree gen." + std::to_string(gen * 1000) + " = [&U] " + shapes[gen % shapes.size()] + ";\n";
        text += "end;\n";
        return TreeFile(text);
    }();
    readAndSplit(state, file);
}
BENCHMARK(BM_ReadPosteriorSample)->Unit(benchmark::kMillisecond)->Iterations(3);

// One tree statement of about 20 MB after a translate statement of 2^20 entries.
void BM_ReadMillionTaxonTree(benchmark::State& state) {
    static const TreeFile file = [] {
        const unsigned depth = 20;
        return TreeFile(translateStatement(1u << depth) + "   tree big = [&U] " + millionTaxonNewick(depth) +
                        ";\nend;\n");
    }();
    readAndSplit(state, file);
}
BENCHMARK(BM_ReadMillionTaxonTree)->Unit(benchmark::kMillisecond)->Iterations(3);

// The tree statements of about 50 MB of sampler output, streamed as the runs stream them
// (and as --skip P% counts them): plain (0) or gzipped by gzip(1) (1).
void BM_StreamStatements(benchmark::State& state) {
    static const std::string text = [] {
        const unsigned ntax = 100;
        std::mt19937 random(11);
        std::string t = translateStatement(ntax);
        std::vector<std::string> shapes;
        for (int i = 0; i < 50; ++i)
            shapes.push_back(randomNewick(ntax, random));
        for (unsigned gen = 0; t.size() < 50'000'000; ++gen)
            t += "   tree gen." + std::to_string(gen * 1000) + " = [&U] " + shapes[gen % shapes.size()] + ";\n";
        return t + "end;\n";
    }();
    static const TreeFile plain(text);
    static const std::string gzipped = [] {
        const std::string name = plain.name() + ".gz";
        if (std::system(("gzip -n -c '" + plain.name() + "' > '" + name + "'").c_str()) != 0)
            std::abort();
        return name;
    }();
    const std::string& name = state.range(0) ? gzipped : plain.name();
    std::uint64_t statements = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(statements = qesta::TreeFileStream(name).statementCount());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["statements"] = static_cast<double>(statements);
}
BENCHMARK(BM_StreamStatements)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
