// Writes NEXUS tree files shaped like a sampler's output: a list file naming
// FILES tree files of TREES unrooted binary trees on TAXA taxa each, all
// drawn around one base tree with a Poisson(SPREAD) number of NNI moves
// (sample_trees.hpp). SPREAD 0 gives identical topologies; from about 3
// (100 taxa) almost every tree is distinct. The output depends only on the
// arguments.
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
    uint64_t seed = 1;
    std::string prefix = "sample";
};

void writeFile(const std::string& name, const SampleTree& base, const Options& opt, unsigned file) {
    Random rng(opt.seed * 1000003 + file);
    std::ofstream out(name);
    out << "#NEXUS\n[ID: " << opt.seed << "]\n[Param: tree]\n";
    writeTreesBlock(out, base, opt.taxa, opt.trees, opt.spread, rng);
}

void usage() {
    std::cerr << "usage: generate_trees [--files N] [--trees N] [--taxa N] [--spread X] [--seed N] [--prefix P]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options opt;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        std::string value = argv[i + 1];
        if (key == "--files")
            opt.files = static_cast<unsigned>(std::stoul(value));
        else if (key == "--trees")
            opt.trees = static_cast<unsigned>(std::stoul(value));
        else if (key == "--taxa")
            opt.taxa = static_cast<unsigned>(std::stoul(value));
        else if (key == "--spread")
            opt.spread = std::stod(value);
        else if (key == "--seed")
            opt.seed = std::stoull(value);
        else if (key == "--prefix")
            opt.prefix = value;
        else
            usage();
    }
    if (argc % 2 == 0 || opt.taxa < 4 || opt.files < 1)
        usage();
    return opt;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = parse(argc, argv);
    Random rng(opt.seed);
    SampleTree base = randomTree(opt.taxa, rng);
    std::ofstream list(opt.prefix + ".txt");
    for (unsigned f = 1; f <= opt.files; ++f) {
        std::string name = opt.prefix + std::to_string(f) + ".t";
        writeFile(name, base, opt, f);
        list << name << "\n";
    }
    return 0;
}
