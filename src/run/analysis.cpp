#include "run/analysis.hpp"

#include <iostream>
#include <optional>

#include <boost/algorithm/string/join.hpp>
#include <boost/format.hpp>

#include "count/file_counting.hpp"
#include "io/list_file.hpp"
#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"
#include "run/progress_line.hpp"
#include "run/run_timer.hpp"
#include "summary/consensus.hpp"
#include "summary/information.hpp"
#include "summary/mapping.hpp"
#include "summary/topologies.hpp"

namespace qesta {

Qesta::Qesta(RunSettings settings, std::string version)
    : _settings(std::move(settings)),
      _outputs(_settings, std::move(version)) {}

int Qesta::run() {
    const RunTimer timer;
    try {
        readTreeFileNames();
        findOutgroup();
        _outputs.openReport();
        checkRun();
        analyse();
        std::cout << "\nRequired " << timer.seconds() << " total seconds" << std::endl;
        return 0;
    } catch (const XOutputClash& x) {
        // Nothing is written: not even the report of what went wrong.
        std::cout.flush();
        std::cerr << x.what() << std::endl;
        return 1;
    } catch (const XQesta& x) {
        std::cout.flush();
        std::cerr << x.what() << std::endl;
        try {
            _outputs.finishReport();
        } catch (const XQesta&) {  // the report cannot be written either
        }
        return 1;
    }
}

// No output may name an input: checked before anything is written.
void Qesta::readTreeFileNames() {
    _outputs.spareInputs({{"list file", _settings.listfile},
                          {"tree file", _settings.treefile},
                          {"mapto file", _settings.mapto},
                          {"configuration file", "qesta.conf"}});
    if (_settings.listfile.empty()) {
        _subsets = {{_settings.treefile, {_settings.treefile}}};
        return;
    }
    std::vector<InputFile> listed;
    for (const std::string& entry : readListfile(_settings.listfile)) {
        _subsets.push_back(readListEntry(entry));
        for (const std::string& name : _subsets.back().files)
            listed.push_back({"tree file", name});
    }
    _outputs.spareInputs(listed);
}

// An outgroup given by name is looked up in the taxa of the first file counted
// (rooted trees take no outgroup).
void Qesta::findOutgroup() {
    if (_settings.outgroup_name.empty() || _settings.rooted)
        return;
    const std::string& first = !_settings.treefile.empty() ? _settings.treefile : _subsets.at(0).files.at(0);
    TaxonTable taxa;
    TreeFileStream stream(first);
    TreeFileReader file(stream, first, taxa);
    if (std::optional<unsigned> number = taxa.number(_settings.outgroup_name)) {
        _settings.outgroup = *number;
        std::cout << boost::format("Outgroup for polarizing splits will be taxon number %d (\"%s\")\n") % *number %
                         _settings.outgroup_name;
        return;
    }
    std::vector<std::string> names;
    for (const auto& taxon : taxa.byNumber())
        if (names.size() < 5)
            names.push_back(taxon.second);
    throw XQesta(boost::format("The outgroup (%s) is not a taxon of file %s, whose first taxa are %s%s") %
                 _settings.outgroup_name % first % boost::algorithm::join(names, ", ") %
                 (taxa.size() > names.size() ? ", ..." : ""));
}

void Qesta::checkRun() const {
    if (_settings.outgroup == 0 && !_settings.rooted)
        throw XQesta(
            "outgroup taxon specified must be a number greater than zero unless trees are rooted "
            "(in which case outgroup specification is ignored)");
    if (!_settings.listfile.empty() && _subsets.size() == 1)
        throw XQesta("use --treefile (not --listfile) if there is only one tree file to process");
    if (_subsets.empty())
        throw XQesta("found no tree file names in specified listfile");
}

// The stages in order. With a list file and a tree file, the list was checked and
// only the tree file is analysed.
void Qesta::analyse() {
    const bool single = !_settings.treefile.empty();
    if (single)
        _subsets = {{_settings.treefile, {_settings.treefile}}};
    else
        std::cout << boost::format("Reading tree file names from list file %s\n") % _settings.listfile;
    TreeCounter counter = countTreeFiles();
    std::string summary;
    TextOut details(_settings.details ? &_outputs.openDetails() : nullptr);
    CladeInfoList clades = summarise(std::move(counter), summary, details);
    _outputs.writeTreeFile(single ? "majrule" : "merged", buildMajorityRuleTree(clades, _settings.rootAt()), _taxa);
    if (!single && !_settings.mapto.empty())
        _outputs.writeTreeFile("mapped", mapToTree(_settings.mapto, _taxa, clades, _settings.maptoRootAt()), _taxa);
    writeClosingLines();
    _outputs.report("\n");
    _outputs.report(summary);
    _outputs.finishReport();
    if (_settings.details) {
        details.flush();
        _outputs.finishDetails();
    }
}

// Trees are counted as they are read: a file is never held whole.
TreeCounter Qesta::countTreeFiles() {
    size_t files = 0;
    for (const ListEntry& subset : _subsets)
        files += subset.files.size();
    ProgressLine progress(files);
    _tree_counts.assign(_subsets.size(), 0);
    auto counted = [&](unsigned subset, const std::string& file, unsigned trees) {
        reportTreesRead(subset, file, trees, progress);
    };
    TreeCounter counter =
        qesta::countTreeFiles(_subsets, _settings.skip, _settings.rootAt(), _settings.threads, _taxa, counted);
    // Files without trees are allowed one by one, but not all of them.
    if (counter.ccdmap().empty())
        throw XQesta("Quitting because no trees were found to process.");
    return counter;
}

void Qesta::reportTreesRead(unsigned subset, const std::string& file, unsigned trees, ProgressLine& progress) {
    _tree_counts[subset] += trees;
    const std::string line = str(boost::format("Read %d trees from tree file %s\n") % trees % file);
    progress.fileDone();
    progress.print(line);
    _outputs.report(line);
}

// Information, topologies and the report's figures; the counts are freed on the way.
CladeInfoList Qesta::summarise(TreeCounter counter, std::string& summary, TextOut& details) const {
    const unsigned ntax = static_cast<unsigned>(_taxa.size());
    std::vector<std::string> subset_names;
    for (const ListEntry& subset : _subsets)
        subset_names.push_back(subset.name);
    QestaData info(_tree_counts, subset_names, _settings.rooted ? ntax : ntax - 1, _settings.rootAt());
    info._save_details = _settings.details;
    CladeInfoList clades = estimateInfo(counter.ccdmap(), _taxa, info, details);
    computeTopologyProbabilities(info, counter.ccdmap(), counter.takeTopologies(), ntax, details);
    summary = taxonListing(_taxa);
    saveInfoSummary(info, summary, clades);
    return clades;
}

void Qesta::writeClosingLines() const {
    if (_settings.rooted) {
        std::cout << "Input trees assumed to be rooted\n";
        return;
    }
    std::cout << "Input trees assumed to be unrooted\n";
    std::cout << boost::format("Each input tree was rooted at outgroup taxon %d (\"%s\")\n") % _settings.outgroup %
                     _taxa.name(_settings.outgroup);
}

}  // namespace qesta
