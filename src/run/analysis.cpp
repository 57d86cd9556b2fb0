#include "run/analysis.hpp"

#include <algorithm>
#include <cassert>
#include <iostream>

#include <boost/format.hpp>

#include "count/file_counting.hpp"
#include "io/list_file.hpp"
#include "newick/newick_writer.hpp"
#include "page/html_page.hpp"
#include "page/page_figures.hpp"
#include "run/progress_line.hpp"
#include "run/run_timer.hpp"
#include "summary/clade_names.hpp"
#include "summary/clade_sheet.hpp"
#include "summary/consensus.hpp"
#include "summary/information.hpp"
#include "summary/mapping.hpp"
#include "summary/topologies.hpp"

namespace qesta {

Qesta::Qesta(RunSettings settings, std::string version)
    : _settings(std::move(settings)),
      _outputs(_settings, version),
      _version(std::move(version)) {}

int Qesta::run() {
    const RunTimer timer;
    try {
        readTreeFileNames();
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

// The stages in order. With a list file and a tree file, the list was checked and
// only the tree file is analysed.
void Qesta::analyse() {
    const bool single = !_settings.treefile.empty();
    if (single)
        _tree_file_names = {_settings.treefile};
    else
        std::cout << boost::format("Reading tree file names from list file %s\n") % _settings.listfile;
    TreeCounter counter = countTreeFiles();
    std::string report;
    TextOut details(_settings.details ? &_outputs.openDetails() : nullptr);
    Summary summary = summarise(std::move(counter), report, details);
    CladeInfoList& clades = summary.clades;
    const TreeManip<Node>::TreeShPtr consensus = majorityRuleTree(clades, _settings.rootAt());
    _outputs.writeTreeFile(single ? "majrule" : "merged", consensus ? makeNewick(*consensus, 5, true) : "", _taxa);
    TreeManip<Node>::TreeShPtr mapped;
    if (!single && !_settings.mapto.empty()) {
        mapped = mappedTree(_settings.mapto, _taxa, clades, _settings.maptoRootAt());
        _outputs.writeTreeFile("mapped", makeNewick(*mapped, 5, true), _taxa);
    }
    writeCladeOutputs(summary, consensus.get(), mapped.get());
    writeClosingLines();
    _outputs.report("\n");
    _outputs.report(report);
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

// Information, topologies and the report's figures; the counts are freed on the way.
Summary Qesta::summarise(TreeCounter counter, std::string& report, TextOut& details) const {
    const unsigned ntax = static_cast<unsigned>(_taxa.size());
    QestaData info(_tree_counts, _tree_file_names, _settings.rooted ? ntax : ntax - 1, _settings.rootAt());
    info._save_details = _settings.details;
    Summary summary;
    if (_settings.table || _settings.html) {
        summary.figures = std::make_unique<SubsetFigures>(info._nsubsets);
        info._subset_figures = summary.figures.get();
    }
    summary.clades = estimateInfo(counter.ccdmap(), _taxa, info, details);
    if (summary.figures)
        summary.figures->index();
    computeTopologyProbabilities(info, counter.ccdmap(), counter.takeTopologies(), ntax, details);
    report = taxonListing(_taxa);
    summary.info = saveInfoSummary(info, report, summary.clades);
    return summary;
}

// The clade table and the page; the clades are sorted by w.
void Qesta::writeCladeOutputs(const Summary& summary, Tree<Node>* consensus, const Tree<Node>* mapped) {
    if (_settings.table) {
        const CladeIndex by_w(summary.clades);
        _outputs.writeText("-clades.tsv", cladeSheet(by_w, summary.info.tables, *summary.figures, taxonNames(_taxa),
                                                     _tree_file_names));
    }
    if (_settings.html)
        writePage(summary, consensus, mapped);
}

// The page and its figures. The star tree is drawn as such.
void Qesta::writePage(const Summary& summary, Tree<Node>* consensus, const Tree<Node>* mapped) {
    TreeManip<Node> star;
    if (!consensus) {
        star.buildStarTree(static_cast<unsigned>(_taxa.size()), _settings.rootAt());
        consensus = star._tree.get();
    }
    annotateTree(*consensus, summary.clades);
    const std::vector<std::string> names = taxonNames(_taxa);
    std::vector<unsigned> rank;
    const std::vector<PageFigure> figures =
        drawFigures({*consensus, mapped, summary.info.totals, summary.info.tables, *summary.figures, names}, rank);
    const std::vector<std::string> expected = _outputs.figureNames();
    assert(figures.size() == expected.size());
    for (size_t i = 0; i < figures.size(); ++i) {
        assert(std::find(expected.begin(), expected.end(), figures[i].name) != expected.end());
        _outputs.writeText("-" + figures[i].name + ".svg", figures[i].svg);
    }
    const RunFacts facts{_version, _outputs.optionList(), _tree_file_names, _tree_counts, names};
    _outputs.writeText(".html", htmlPage(facts, figures, summary.info.tables, rank));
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
