// Runs the stages of a list-file run one by one on the tree files of a list
// file and prints the seconds each took, trees per second and peak memory.
// usage: pipeline_stages LISTFILE [--details]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "qesta.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds that computeTopologyProbabilities takes, timed in a child process:
// the run frees the topology tables that estimateInfo needs, and its memory is
// not the parent's.
double topologySeconds(qesta::Qesta& q, const qesta::CCDMap& ccdmap) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1.0;
    pid_t child = fork();
    if (child == 0) {
        auto start = Clock::now();
        qesta::QestaData info(q._tree_counts, q._tree_file_names, static_cast<unsigned>(q._taxon_map.size() - 1), 1);
        info._save_details = q._save_details;
        std::string details;
        q.computeTopologyProbabilities(info, ccdmap, details);
        double seconds = secondsSince(start);
        ssize_t written = write(fds[1], &seconds, sizeof seconds);
        _exit(written == sizeof seconds ? 0 : 1);
    }
    double seconds = -1.0;
    if (child < 0 || read(fds[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1.0;
    if (child > 0)
        waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--details") || argc > 3) {
        std::cerr << "usage: pipeline_stages LISTFILE [--details]\n";
        return 2;
    }
    using namespace qesta;
    Qesta q("pipeline-bench", "1.0.0");
    q._save_details = argc == 3;
    q._outgroup = 1;
    try {
        q._tree_file_names = q.readListfile(argv[1]);
        const unsigned n = static_cast<unsigned>(q._tree_file_names.size());
        q.resetTopologies(n);
        auto tm = std::make_shared<TreeManip<Node>>();
        CCDMap& ccdmap = q._listfile_ccdmap;
        auto start = Clock::now();
        for (unsigned i = 0; i < n; ++i)
            q.readAndCountTreeFile(q._tree_file_names[i], 0, tm, ccdmap, i, n);
        double count_s = secondsSince(start);
        unsigned trees = 0;
        for (unsigned c : q._tree_counts)
            trees += c;
        size_t distinct = 0, table_bytes = 0;
        for (const TopologyTable& t : q._topologies) {
            distinct += t.size();
            table_bytes += t.bytes();
        }
        const double topo_s = topologySeconds(q, ccdmap);
        std::string report, details;
        CladeInfoList clade_info;
        start = Clock::now();
        q.estimateInfo(ccdmap, report, details, clade_info);
        double info_s = secondsSince(start);
        std::string newick;
        start = Clock::now();
        q.buildMajorityRuleTree(clade_info, clade_info, newick);
        double consensus_s = secondsSince(start);

        double total = count_s + info_s + consensus_s;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-34s %10.3f\n", "read and count trees", count_s);
        std::printf("%-34s %10.3f\n", "estimate information", info_s);
        std::printf("%-34s %10.3f\n", "  of which topologies", topo_s);
        std::printf("%-34s %10.3f\n", "majority-rule consensus", consensus_s);
        std::printf("%-34s %10.3f\n", "total", total);
        std::printf("%-34s %10.0f\n", "trees per second", trees / total);
        std::printf("%-34s %10zu\n", "clade and conditional-clade keys", ccdmap.size());
        std::printf("%-34s %10zu\n", "details text bytes", details.size());
        std::printf("%-34s %10zu\n", "distinct topologies (per file)", distinct);
        std::printf("%-34s %10.1f\n", "topology table bytes per topology", double(table_bytes) / double(distinct));
        std::printf("%-34s %10.1f\n", "peak resident MB", static_cast<double>(usage.ru_maxrss) / 1024.0);
    } catch (const XQesta& x) {
        std::cerr << x.what() << "\n";
        return 1;
    }
    return 0;
}
