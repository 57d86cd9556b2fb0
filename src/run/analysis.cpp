#include "run/analysis.hpp"

#include <iostream>
#include <optional>

#include <boost/format.hpp>

#include "count/file_counting.hpp"
#include "io/input_file.hpp"
#include "io/list_file.hpp"
#include "run/progress_line.hpp"
#include "run/run_timer.hpp"
#include "summary/ccd_tree.hpp"
#include "summary/consensus.hpp"
#include "summary/information.hpp"
#include "summary/mapping.hpp"
#include "summary/topologies.hpp"
#include "util/parallel.hpp"

namespace qesta {

Qesta::Qesta(RunSettings settings, std::string version)
    : _settings(std::move(settings)),
      _outputs(_settings, std::move(version)) {}

int Qesta::run() {
    const RunTimer timer;
    try {
        readTreeFileNames();
        _outputs.openReport();
        checkRun();
        checkReadable(filesToRead());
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
        _tree_file_names = {_settings.treefile};
        return;
    }
    _tree_file_names = readListfile(_settings.listfile);
    std::vector<InputFile> listed;
    for (const std::string& name : _tree_file_names)
        listed.push_back({"tree file", name});
    _outputs.spareInputs(listed);
}

void Qesta::checkRun() const {
    if (_settings.outgroup == 0 && !_settings.rooted)
        throw XQesta(
            "outgroup taxon specified must be a number greater than zero unless trees are rooted "
            "(in which case outgroup specification is ignored)");
    if (!_settings.listfile.empty() && _tree_file_names.size() == 1)
        throw XQesta("use --treefile (not --listfile) if there is only one tree file to process");
    if (_tree_file_names.empty())
        throw XQesta("found no tree file names in specified listfile");
}

// The files the analysis reads: the tree files, and the --mapto file of a list run.
std::vector<std::string> Qesta::filesToRead() const {
    if (!_settings.treefile.empty())
        return {_settings.treefile};
    std::vector<std::string> names = _tree_file_names;
    if (!_settings.mapto.empty())
        names.push_back(_settings.mapto);
    return names;
}

// The stages in order. With a list file and a tree file, the list was checked and
// only the tree file is analysed.
void Qesta::analyse() {
    const bool single = !_settings.treefile.empty();
    if (single)
        _tree_file_names = {_settings.treefile};
    else
        std::cout << boost::format("Reading tree file names from list file %s\n") % _settings.listfile;
    TreeCounter counter = countTreeFiles();
    std::string summary;
    TextOut details(_settings.details ? &_outputs.openDetails() : nullptr);
    CcdTrees ccd_trees;
    CladeInfoList clades = summarise(std::move(counter), summary, details, ccd_trees);
    const unsigned threads = _settings.threads;
    _outputs.writeTreeFile(single ? "majrule" : "merged", buildMajorityRuleTree(clades, _settings.rootAt(), threads),
                           _taxa);
    if (!single && !_settings.mapto.empty())
        _outputs.writeTreeFile("mapped", mapToTree(_settings.mapto, _taxa, clades, _settings.maptoRootAt(), threads),
                               _taxa);
    if (_settings.ccdtree)
        writeCcdTrees(ccd_trees);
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
    ProgressLine progress(_tree_file_names.size());
    auto counted = [&](unsigned file, unsigned trees) { reportTreesRead(file, trees, progress); };
    TreeCounter counter =
        qesta::countTreeFiles(_tree_file_names, _settings.skip, _settings.rootAt(), _settings.threads, _taxa, counted);
    // Files without trees are allowed one by one, but not all of them.
    if (counter.ccdmap().empty())
        throw XQesta("Quitting because no trees were found to process.");
    return counter;
}

void Qesta::reportTreesRead(unsigned file, unsigned trees, ProgressLine& progress) {
    _tree_counts.push_back(trees);
    const std::string line = str(boost::format("Read %d trees from tree file %s\n") % trees % _tree_file_names[file]);
    progress.fileDone();
    progress.print(line);
    _outputs.report(line);
}

// Information, topologies, the report's figures and, when asked, the CCD trees; the
// counts are freed on the way.
CladeInfoList Qesta::summarise(TreeCounter counter, std::string& summary, TextOut& details, CcdTrees& ccd_trees) const {
    const unsigned ntax = static_cast<unsigned>(_taxa.size());
    QestaData info(_tree_counts, _tree_file_names, _settings.rooted ? ntax : ntax - 1, _settings.rootAt());
    info._save_details = _settings.details;
    const CCDMap& ccdmap = counter.ccdmap();
    ccdmap.sortedIds(_settings.threads);  // sorted before the stages share the map
    CladeInfoList clades;
    std::optional<CcdTerms> terms;
    auto information = [&] { clades = estimateInfo(ccdmap, _taxa, info, details, _settings.threads); };
    auto topologies = [&] {
        terms.emplace(ccdmap);
        computeTopologyProbabilities(info, *terms, counter.takeTopologies(), ntax, details, _settings.threads);
    };
    // Both write the details, in this order; else they share nothing but the map and
    // separate figures of info.
    if (_settings.details || _settings.threads == 1) {
        information();
        topologies();
    } else {
        bothAtOnce(information, topologies);
    }
    summary = taxonListing(_taxa);
    saveInfoSummary(info, summary, clades, _settings.threads);
    if (_settings.ccdtree)
        ccd_trees = ccdTrees(*terms, clades);
    return clades;
}

// In a list run the merged sample's tree, then each file's that holds trees; in a
// single-file run the file's. The clades are sorted by w.
Qesta::CcdTrees Qesta::ccdTrees(CcdTerms& terms, const CladeInfoList& clades) const {
    const unsigned ntax = static_cast<unsigned>(_taxa.size());
    CcdMaximiser maximiser(terms);
    const CladeIndex index(clades);
    CcdTrees ccd;
    auto add = [&](const std::string& name, const CcdMaximum& maximum) {
        if (ccd.trees.empty())
            ccd.first_lnp = maximum.log_probability;
        const std::string lnp = str(boost::format("[&lnP=%.5f] ") % maximum.log_probability);
        ccd.trees.push_back({name, lnp + maximiser.newick(maximum, ntax, _settings.rootAt(), index)});
    };
    if (_tree_file_names.size() > 1)
        add("merged", maximiser.merged());
    for (unsigned i = 0; i < _tree_file_names.size(); ++i)
        if (_tree_counts[i] > 0)
            add(_tree_file_names[i], maximiser.ofSubset(i));
    return ccd;
}

void Qesta::writeCcdTrees(const CcdTrees& ccd) {
    const std::string file_name = _outputs.writeTreesFile("ccd", ccd.trees, _taxa);
    if (_tree_file_names.size() > 1)
        std::cout << boost::format("CCD trees saved to file %s (merged: lnP = %.5f)\n") % file_name % ccd.first_lnp;
    else
        std::cout << boost::format("CCD tree saved to file %s (lnP = %.5f)\n") % file_name % ccd.first_lnp;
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
