// Random trees shaped like a sampler's posterior sample: one base tree after a
// Poisson number of random NNI moves, children in random order, exponential
// branch lengths written as a sampler writes them (1.234567e-02). The draws
// depend only on the seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qesta::bench {

// Portable draws from the raw 64-bit stream (the standard distributions differ between libraries).
class Random {
public:
    explicit Random(uint64_t seed) : _engine(seed) {}
    double uniform() { return static_cast<double>(_engine() >> 11) * 0x1.0p-53; }
    size_t below(size_t n) { return static_cast<size_t>(uniform() * static_cast<double>(n)); }
    double exponential(double mean) { return -mean * std::log1p(-uniform()); }
    unsigned poisson(double mean) {
        double limit = std::exp(-mean);
        unsigned k = 0;
        for (double p = uniform(); p > limit; p *= uniform())
            ++k;
        return k;
    }

private:
    std::mt19937_64 _engine;
};

// Nodes 0..taxa-1 are the leaves (taxon t + 1), node taxa is the root: three-way,
// or two-way in rooted trees.
struct SampleTree {
    std::vector<std::vector<unsigned>> children;
    std::vector<unsigned> parent;
};

inline SampleTree randomTree(unsigned taxa, Random& rng, bool rooted = false) {
    SampleTree tree;
    tree.children.resize(taxa);
    tree.parent.assign(taxa, 0);
    std::vector<unsigned> parts(taxa);
    for (unsigned t = 0; t < taxa; ++t)
        parts[t] = t;
    auto join = [&](const std::vector<unsigned>& kids) {
        unsigned nd = static_cast<unsigned>(tree.children.size());
        tree.children.push_back(kids);
        tree.parent.push_back(0);
        for (unsigned k : kids)
            tree.parent[k] = nd;
        return nd;
    };
    // The root is made first, so that it keeps number taxa.
    std::vector<unsigned> root_kids;
    for (int k = 0; k < 3; ++k) {
        size_t i = rng.below(parts.size());
        root_kids.push_back(parts[i]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    }
    unsigned root = join({});
    for (unsigned k : root_kids)
        parts.push_back(k);
    while (parts.size() > (rooted ? 2u : 3u)) {
        size_t a = rng.below(parts.size());
        unsigned x = parts[a];
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
        size_t b = rng.below(parts.size());
        parts[b] = join({x, parts[b]});
    }
    tree.children[root] = parts;
    for (unsigned k : parts)
        tree.parent[k] = root;
    return tree;
}

// Swaps a random child of a random non-root internal node with one of that node's siblings.
inline void nni(SampleTree& tree, unsigned taxa, Random& rng) {
    unsigned v = taxa + 1 + static_cast<unsigned>(rng.below(tree.children.size() - taxa - 1));
    unsigned u = tree.parent[v];
    std::vector<unsigned>& vk = tree.children[v];
    std::vector<unsigned>& uk = tree.children[u];
    unsigned& c = vk[rng.below(vk.size())];
    unsigned& s =
        uk[(std::find(uk.begin(), uk.end(), v) - uk.begin() + 1 + static_cast<long>(rng.below(uk.size() - 1))) %
           static_cast<long>(uk.size())];
    std::swap(c, s);
    tree.parent[c] = v;
    tree.parent[s] = u;
}

inline void appendLength(std::string& out, Random& rng) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ":%.6e", rng.exponential(0.05));
    out += buf;
}

// Newick text with children in random order, written without recursion.
inline std::string newick(const SampleTree& tree, unsigned taxa, Random& rng) {
    std::string out;
    struct Item {
        size_t next;
        std::vector<unsigned> order;
    };
    auto open = [&](unsigned nd) {
        std::vector<unsigned> order = tree.children[nd];
        for (size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[rng.below(i)]);
        return Item{0, order};
    };
    std::vector<Item> stack{open(taxa)};
    out += "(";
    while (!stack.empty()) {
        Item& top = stack.back();
        if (top.next == top.order.size()) {
            out += ")";
            stack.pop_back();
            if (!stack.empty())
                appendLength(out, rng);
            continue;
        }
        if (top.next > 0)
            out += ",";
        unsigned child = top.order[top.next++];
        if (child < taxa) {
            out += std::to_string(child + 1);
            appendLength(out, rng);
        } else {
            out += "(";
            stack.push_back(open(child));
        }
    }
    return out;
}

// The base tree after a Poisson(spread) number of NNI moves, as Newick text.
inline std::string sampleTree(const SampleTree& base, unsigned taxa, double spread, Random& rng) {
    SampleTree tree = base;
    for (unsigned k = rng.poisson(spread); k > 0; --k)
        nni(tree, taxa, rng);
    return newick(tree, taxa, rng);
}

// A trees block of trees sampled around base, as a sampler writes it: taxon t
// translated as "Tt", tree statements named gen.0, gen.100, ... as MrBayes
// names them, or STATE_0, STATE_100, ... as BEAST does for rooted trees.
inline void writeTreesBlock(std::ostream& out, const SampleTree& base, unsigned taxa, unsigned trees, double spread,
                            Random& rng) {
    out << "begin trees;\n   translate\n";
    for (unsigned t = 1; t <= taxa; ++t)
        out << "      " << t << " T" << t << (t < taxa ? ",\n" : ";\n");
    const bool rooted = base.children[taxa].size() == 2;
    for (unsigned i = 0; i < trees; ++i)
        out << "   tree " << (rooted ? "STATE_" : "gen.") << i * 100 << " = " << (rooted ? "[&R] " : "[&U] ")
            << sampleTree(base, taxa, spread, rng) << ";\n";
    out << "end;\n";
}

// A NEXUS tree file of trees sampled around a random base tree, all drawn from seed.
inline std::string sampleTreeFile(unsigned taxa, unsigned trees, double spread, uint64_t seed) {
    Random rng(seed);
    SampleTree base = randomTree(taxa, rng);
    std::ostringstream out;
    out << "#NEXUS\n";
    writeTreesBlock(out, base, taxa, trees, spread, rng);
    return out.str();
}

}  // namespace qesta::bench
