// Writes NEXUS tree files shaped like a sampler's output: a list file naming
// FILES tree files of TREES binary trees on TAXA taxa each, drawn around a
// base tree with a Poisson(SPREAD) number of NNI moves (sample_trees.hpp).
// SPREAD 0 gives identical topologies; from about 3 (100 taxa) almost every
// tree is distinct. With --locus-nni N each file is a locus with a base tree
// of its own, the species tree after N random NNI moves, so that the files
// disagree as genes do; otherwise all share the species tree. Trees are
// unrooted with a three-way base, or rooted (--rooted). The output depends
// only on the arguments.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "sample_trees.hpp"

namespace {

using namespace qesta::bench;

struct Options {
    unsigned files = 2;
    unsigned trees = 10000;
    unsigned taxa = 100;
    double spread = 5.0;
    unsigned locus_nni = 0;
    bool rooted = false;
    uint64_t seed = 1;
    std::string prefix = "sample";
};

void writeFile(const std::string& name, SampleTree base, const Options& opt, unsigned file) {
    Random rng(opt.seed * 1000003 + file);
    for (unsigned k = 0; k < opt.locus_nni; ++k)
        nni(base, opt.taxa, rng);
    std::ofstream out(name);
    out << "#NEXUS\n[ID: " << opt.seed << "]\n[Param: tree]\n";
    writeTreesBlock(out, base, opt.taxa, opt.trees, opt.spread, rng);
}

void usage() {
    std::cerr << "usage: generate_trees [--files N] [--trees N] [--taxa N] [--spread X] [--locus-nni N] [--rooted]"
                 " [--seed N] [--prefix P]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string key = argv[i];
        if (key == "--rooted") {
            opt.rooted = true;
            continue;
        }
        if (i + 1 == argc)
            usage();
        std::string value = argv[++i];
        if (key == "--files")
            opt.files = static_cast<unsigned>(std::stoul(value));
        else if (key == "--trees")
            opt.trees = static_cast<unsigned>(std::stoul(value));
        else if (key == "--taxa")
            opt.taxa = static_cast<unsigned>(std::stoul(value));
        else if (key == "--spread")
            opt.spread = std::stod(value);
        else if (key == "--locus-nni")
            opt.locus_nni = static_cast<unsigned>(std::stoul(value));
        else if (key == "--seed")
            opt.seed = std::stoull(value);
        else if (key == "--prefix")
            opt.prefix = value;
        else
            usage();
    }
    if (opt.taxa < 4 || opt.files < 1)
        usage();
    return opt;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = parse(argc, argv);
    Random rng(opt.seed);
    SampleTree base = randomTree(opt.taxa, rng, opt.rooted);
    std::ofstream list(opt.prefix + ".txt");
    for (unsigned f = 1; f <= opt.files; ++f) {
        std::string name = opt.prefix + std::to_string(f) + ".t";
        writeFile(name, base, opt, f);
        list << name << "\n";
    }
    return 0;
}
