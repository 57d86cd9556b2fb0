#include "run/analysis.hpp"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <iostream>
#include <optional>

#include <boost/algorithm/string/join.hpp>
#include <boost/format.hpp>

#include "count/file_counting.hpp"
#include "io/input_file.hpp"
#include "io/list_file.hpp"
#include "newick/newick_writer.hpp"
#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"
#include "page/html_page.hpp"
#include "page/page_figures.hpp"
#include "run/progress_line.hpp"
#include "run/run_timer.hpp"
#include "summary/ccd_tree.hpp"
#include "summary/clade_names.hpp"
#include "summary/clade_sheet.hpp"
#include "summary/consensus.hpp"
#include "summary/information.hpp"
#include "summary/mapping.hpp"
#include "summary/topologies.hpp"
#include "util/parallel.hpp"

namespace qesta {

namespace {

// Whether each file can be read, looked at side by side.
std::vector<char> readableFiles(const std::vector<std::string>& names, unsigned threads) {
    std::vector<char> readable(names.size(), 0);
    parallelForEach(names.size(), 256, threads, [&](size_t i) {
        try {
            checkReadable({names[i]});
            readable[i] = 1;
        } catch (const XQesta&) {
        }
    });
    return readable;
}

}  // namespace

Qesta::Qesta(RunSettings settings, std::string version)
    : _settings(std::move(settings)),
      _outputs(_settings, version),
      _version(std::move(version)) {}

int Qesta::run() {
    const RunTimer timer;
    try {
        readTreeFileNames();
        findOutgroup();
        _outputs.openReport();
        checkRun();
        checkInputs();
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
    // One subset of several files (runs joined by '+') is a list run of its own.
    if (!_settings.listfile.empty() && _subsets.size() == 1 && _subsets[0].files.size() <= 1)
        throw XQesta("use --treefile (not --listfile) if there is only one tree file to process");
    if (_subsets.empty())
        throw XQesta("found no tree file names in specified listfile");
}

// Every file the analysis reads, checked before the first tree is read. A list entry is
// looked for from the folder qesta runs in, which a list file elsewhere may not expect.
void Qesta::checkInputs() const {
    const std::filesystem::path list_folder = std::filesystem::path(_settings.listfile).parent_path();
    std::error_code error;
    const bool elsewhere = _settings.treefile.empty() && !list_folder.empty() &&
                           !std::filesystem::equivalent(list_folder, std::filesystem::current_path(), error);
    const std::vector<std::string> names = filesToRead();
    const std::vector<char> readable = readableFiles(names, _settings.threads);
    for (size_t i = 0; i < names.size(); ++i) {
        if (readable[i])
            continue;
        const std::string& name = names[i];  // the first fault, told in order
        try {
            checkReadable({name});
        } catch (const XQesta& x) {
            if (!elsewhere || name == _settings.mapto || std::filesystem::path(name).is_absolute())
                throw;
            throw XQesta(boost::format("%s (looked for in %s, the folder qesta runs in; the list file is in %s)") %
                         x.what() % std::filesystem::current_path().string() % list_folder.string());
        }
    }
}

// The files the analysis reads: the tree files, and the --mapto file of a list run.
std::vector<std::string> Qesta::filesToRead() const {
    if (!_settings.treefile.empty())
        return {_settings.treefile};
    std::vector<std::string> names;
    for (const ListEntry& subset : _subsets)
        names.insert(names.end(), subset.files.begin(), subset.files.end());
    if (!_settings.mapto.empty())
        names.push_back(_settings.mapto);
    return names;
}

// The stages in order. With a list file and a tree file, the list was checked and
// only the tree file is analysed.
void Qesta::analyse() {
    const bool single = !_settings.treefile.empty();
    if (single && !_settings.mapto.empty())
        std::cerr << "Warning: --mapto maps nothing in a --treefile run: only list runs map their figures onto a "
                     "tree\n";
    if (single)
        _subsets = {{_settings.treefile, {_settings.treefile}}};
    else
        std::cout << boost::format("Reading tree file names from list file %s\n") % _settings.listfile;
    AsideWork aside(_settings.threads > 1);
    TreeCounter counter = countTreeFiles();
    TextOut details(_settings.details ? &_outputs.openDetails() : nullptr, _settings.threads > 1);
    CcdTrees ccd_trees;
    Summary summary = summarise(std::move(counter), details, ccd_trees, aside);
    CladeInfoList& clades = summary.clades.list;
    const unsigned threads = _settings.threads;
    const TreeManip<Node>::TreeShPtr consensus = majorityRuleTree(clades, _settings.rootAt(), threads);
    _outputs.writeTreeFile(single ? "majrule" : "merged", consensus ? makeNewick(*consensus, 5, true) : "", _taxa);
    TreeManip<Node>::TreeShPtr mapped;
    if (!single && !_settings.mapto.empty()) {
        mapped = mappedTree(_settings.mapto, _taxa, clades, _settings.maptoRootAt(), threads);
        _outputs.writeTreeFile("mapped", makeNewick(*mapped, 5, true), _taxa);
    }
    if (_settings.ccdtree)
        writeCcdTrees(ccd_trees);
    writeCladeOutputs(summary, consensus.get(), mapped.get());
    writeReportTables(summary.info);
    aside.run([summary = std::move(summary)] {});
    writeClosingLines();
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
    if (counter.ccdmap().empty())
        throw XQesta("Quitting because no trees were found to process.");
    // A subset without trees has no posterior: every figure of the run would be undefined.
    for (size_t i = 0; i < _subsets.size(); ++i)
        if (_tree_counts[i] == 0)
            throw XQesta(boost::format("No trees were read from %s (after skipping %s of each file): every data "
                                       "subset needs trees") %
                         _subsets[i].name % _settings.skip.text());
    return counter;
}

void Qesta::reportTreesRead(unsigned subset, const std::string& file, unsigned trees, ProgressLine& progress) {
    _tree_counts[subset] += trees;
    // Joined by hand: at thousands of files, formatting would cost more than the rest of the line.
    const std::string line = "Read " + std::to_string(trees) + " trees from tree file " + file + "\n";
    progress.fileDone();
    progress.print(line);
    _outputs.report(line);
}

// Information, topologies, the report's figures and, when asked, the CCD trees; the
// counts are freed on the way, and what is left of them aside.
Summary Qesta::summarise(TreeCounter counter, TextOut& details, CcdTrees& ccd_trees, AsideWork& aside) const {
    const unsigned ntax = static_cast<unsigned>(_taxa.size());
    const std::vector<std::string> subset_names = subsetNames();
    QestaData info(_tree_counts, subset_names, _settings.rooted ? ntax : ntax - 1, _settings.rootAt());
    info._save_details = _settings.details;
    const CCDMap& ccdmap = counter.ccdmap();
    ccdmap.sortedIds(_settings.threads);  // sorted before the stages share the map
    Summary summary;
    if (_settings.table || _settings.html) {
        summary.figures = std::make_unique<SubsetFigures>(info._nsubsets);
        info._subset_figures = summary.figures.get();
    }
    std::optional<CcdTerms> terms;
    CladeTables tables;
    auto information = [&] {
        summary.clades = estimateInfo(ccdmap, _taxa, info, details, _settings.threads);
        // mergedIpct: of the walk alone.
        tables = selectCladeTables(info, mergedIpct(info), summary.clades.list, _settings.threads);
    };
    auto topologies = [&] {
        terms.emplace(ccdmap, _settings.threads);
        computeTopologyProbabilities(info, *terms, counter.takeTopologies(), ntax, details, _settings.threads);
    };
    // Both write the details, in this order; else they share nothing but the map and
    // separate figures of info. The clade tables are picked while the topologies go on.
    if (_settings.details || _settings.threads == 1) {
        information();
        topologies();
    } else {
        bothAtOnce(information, topologies);
    }
    if (summary.figures)
        summary.figures->index();
    summary.info = {computeTotals(info), std::move(tables)};
    if (_settings.ccdtree)
        ccd_trees = ccdTrees(*terms, summary.clades.list);
    aside.run([counter = std::move(counter), terms = std::move(terms)] {});
    return summary;
}

// After an empty line, the taxa and the information tables, passed on to the report as
// they are written: the report's text is never held whole.
void Qesta::writeReportTables(const InfoSummary& info) {
    TextOut report(&_outputs.reportStream(), _settings.threads > 1);
    report.text() = "\n" + taxonListing(_taxa);
    saveInfoSummary(info, report, _settings.threads);
    report.flush();
}

// The clade table and the page; the clades are sorted by w.
void Qesta::writeCladeOutputs(const Summary& summary, Tree<Node>* consensus, const Tree<Node>* mapped) {
    if (_settings.table) {
        const CladeIndex by_w(summary.clades.list);
        _outputs.writeText("-clades.tsv",
                           cladeSheet(by_w, summary.info.tables, *summary.figures, taxonNames(_taxa), subsetNames()));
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
    annotateTree(*consensus, CladeIndex(summary.clades.list), _settings.threads);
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
    const RunFacts facts{_version, _outputs.optionList(), subsetNames(), _tree_counts, names};
    _outputs.writeText(".html", htmlPage(facts, figures, summary.info.tables, rank));
}

// In a list run the merged sample's tree, then each subset's; in a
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
    if (_subsets.size() > 1)
        add("merged", maximiser.merged());
    for (unsigned i = 0; i < _subsets.size(); ++i)
        add(_subsets[i].name, maximiser.ofSubset(i));
    return ccd;
}

void Qesta::writeCcdTrees(const CcdTrees& ccd) {
    const std::string file_name = _outputs.writeTreesFile("ccd", ccd.trees, _taxa);
    if (_subsets.size() > 1)
        std::cout << boost::format("CCD trees saved to file %s (merged: lnP = %.5f)\n") % file_name % ccd.first_lnp;
    else
        std::cout << boost::format("CCD tree saved to file %s (lnP = %.5f)\n") % file_name % ccd.first_lnp;
}

std::vector<std::string> Qesta::subsetNames() const {
    std::vector<std::string> names;
    for (const ListEntry& subset : _subsets)
        names.push_back(subset.name);
    return names;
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
