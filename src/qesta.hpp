#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "ccdmap.hpp"
#include "plain_tree_reader.hpp"
#include "qestadata.hpp"
#include "split.hpp"
#include "topology_table.hpp"
#include "treemanip.hpp"
#include "xqesta.hpp"

namespace qesta {

class TreeFileStream;

// Whole-file and list-file input.
std::string readWholeFile(const std::string& name);
std::vector<std::string> splitOnWhitespace(const std::string& text);

// A topology as counting collects it: the ids of its conditional clades (TopologyTable).
using TopologyKey = std::vector<CCDMap::Id>;

// The analysis: one instance per process; run() does the whole job.
class Qesta {
public:
    Qesta(const std::string& outfile_prefix, const std::string& version);

    // Returns the process exit status: 0 on success, 1 after an error (already reported).
    int run(std::string treefile, std::string listfile, unsigned skip, bool rooted, std::string mapto, bool maptorooted,
            bool details, unsigned outgroup);

    // Input (qesta_input.cpp).
    std::vector<std::string> readListfile(const std::string& name);
    std::vector<std::string> readTreefile(const std::string& text, unsigned skip, const std::string& file_name);
    // Checks the file's start, reads its translate statement and calls visit with every tree
    // statement after the first skip ones.
    void readTreeStatements(TreeFileStream& stream, unsigned skip, const std::string& file_name,
                            const std::function<void(std::string_view)>& visit);
    bool isNexusFile(const std::string& text) const;
    void parseTranslate(const std::string& text);
    void readTranslateBody(std::optional<std::string_view> body);
    std::vector<std::string> readTreeDescriptions(const std::string& text, unsigned skip);
    void forEachTreeStatement(TreeFileStream& stream, unsigned skip,
                              const std::function<void(std::string_view)>& visit);
    // The statement's tree description, comments removed and taxa renumbered.
    void standardizeStatement(std::string_view statement, std::string& description);
    std::string stripComments(const std::string& statement) const;
    std::string stripTreeName(const std::string& statement) const;
    std::string standardizeTreeDescription(const std::string& description) const;

    // Counting (qesta_counting.cpp).
    void resetTopologies(unsigned n);
    void processTrees(TreeManipShPtr tm, CCDMap& ccdmap, unsigned subset, unsigned nsubsets);
    // Counts the tree of one statement of the current file.
    void countTreeStatement(std::string_view statement, TreeManipShPtr tm, CCDMap& ccdmap, unsigned subset,
                            unsigned nsubsets);
    // Counts the tree of one standardized description.
    void countTree(const std::string& description, TreeManipShPtr tm, CCDMap& ccdmap, unsigned subset,
                   unsigned nsubsets);
    // Counts a plain description (PlainTreeReader; renumber as its read takes it); false,
    // having counted nothing, when the tree is to be built instead.
    bool countPlainTree(std::string_view description, const std::vector<unsigned>* renumber, const TreeManip<Node>& tm,
                        CCDMap& ccdmap, unsigned subset);
    // Trees are read as taxa 1..n, each of which must have a name.
    void checkStandardNumbering() const;
    // A built tree must hold every taxon of the run.
    void checkTaxonCount(const Tree<Node>& tree, const std::string& file_name) const;
    void countTreeClades(const Tree<Node>& tree, CCDMap& ccdmap, unsigned subset);
    // Counts a conditional clade (3 * nwords words) and keeps it for the tree's topology.
    void countConditionalClade(const uint64_t* key, bool large, CCDMap& ccdmap, unsigned subset);
    // Counts the topology of the conditional clades kept since the tree's first.
    void countTopology(unsigned subset);

    // Topology probabilities and coverage (qesta_topologies.cpp); frees each
    // subset's topology table once its topologies are in key order.
    void computeTopologyProbabilities(QestaData& info, const CCDMap& ccdmap, std::string& details);

    // Information (qesta_information.cpp).
    void estimateInfo(const CCDMap& ccdmap, std::string& report, std::string& details, CladeInfoList& clade_info);
    void saveInfoSummary(QestaData& info, std::string& report, CladeInfoList& clade_info);

    // Consensus trees and mapping (qesta_consensus.cpp).
    void buildMajorityRuleTree(CladeInfoList& clade_info, CladeInfoList& lookup, std::string& newick);
    void writeTreeFile(const std::string& name, const std::string& newick);
    void mapToTree(const std::string& mapto_file, CladeInfoList& clade_info, std::string& newick);
    void annotateTree(TreeManipShPtr tm, CladeInfoList& clade_info);

    // Driver (qesta_driver.cpp).
    void startTimer();
    void stopTimer();
    void openOutput(std::ofstream& out, const std::string& name);
    void closeOutput(std::ofstream& out, const std::string& name);
    void writeReportHeader(const std::string& treefile, const std::string& listfile, unsigned skip, bool rooted,
                           const std::string& mapto, bool maptorooted, bool details, unsigned outgroup);
    void analyse(const std::string& treefile, const std::string& listfile, unsigned skip, const std::string& mapto,
                 std::string& report, std::string& details);
    void readAndCountTreeFile(const std::string& name, unsigned skip, TreeManipShPtr tm, CCDMap& ccdmap,
                              unsigned subset, unsigned nsubsets);
    std::string outgroupName() const;
    // Root-at argument of the tree builders: 0 for rooted trees, else the outgroup's number.
    int rootAt() const { return _rooted ? 0 : static_cast<int>(_outgroup); }

    std::vector<std::string> _tree_file_names;
    std::vector<std::string> _newicks;
    std::vector<unsigned> _tree_counts;
    std::map<unsigned, std::string> _taxon_map;
    std::map<std::string, unsigned> _taxon_number_map;
    // Current file's taxon number -> standard number (0: not in its translate statement).
    std::vector<unsigned> _standard_number;
    boost::posix_time::ptime _start_time;
    boost::posix_time::ptime _end_time;
    double _total_seconds = 0.0;
    bool _rooted = false;
    bool _input_rooted = false;
    bool _mapto_rooted = false;
    std::string _outfile_prefix;
    std::string _version;
    bool _save_details = false;
    std::ofstream _tree_out;
    std::ofstream _report_out;
    std::ofstream _details_out;
    unsigned _outgroup = 1;
    CCDMap _listfile_ccdmap;
    CCDMap _treefile_ccdmap;
    std::vector<TopologyTable> _topologies;
    // Scratch of the tree readers and counters, reused from tree to tree.
    TopologyKey _topology_key;
    std::vector<CCDMap::Id> _ccd_ids;
    std::vector<uint64_t> _key_words;
    std::string _uncommented;
    std::string _standardized;
    std::optional<PlainTreeReader> _plain_reader;
};

}  // namespace qesta
