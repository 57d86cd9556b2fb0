/*
 * Runs one analysis from start to finish and turns errors into an exit status. run() compares
 * output names with input names, opens the report and calls analyse(), which reads the trees of
 * one file or of a list, counts their clades, has them summarised and writes the resulting trees.
 * The report stream stays open meanwhile, because reading adds a line to it for each tree file;
 * the summary comes back as text and goes in at the end. The report and the details pass through
 * openOutput() and closeOutput(), so they get their final names only when complete.
 */
#include <cstdio>
#include <iostream>

#include <boost/format.hpp>

#include "output_guard.hpp"
#include "qesta.hpp"
#include "tree_file_stream.hpp"

namespace qesta {

namespace {

const char* boolText(bool b) { return b ? "true" : "false"; }

// Output files are written under this name, in the same directory, and renamed into
// place once complete, so that a failed run leaves no half-written file.
std::string partialName(const std::string& name) { return name + ".part"; }

// Closes out and moves its file into place; false (and no file of either name left
// behind by this run) when a write, the close or the rename failed.
bool finishOutput(std::ofstream& out, const std::string& name) {
    // close() writes out what is still buffered, so a full disk may show up only here. The fail
    // state is sticky, so the one test below also covers the earlier writes; renaming first could
    // put a truncated file in place.
    out.close();
    const std::string partial = partialName(name);
    if (!out.fail() && std::rename(partial.c_str(), name.c_str()) == 0)
        return true;
    std::remove(partial.c_str());
    return false;
}

// Every file the run may write, the names written while incomplete included.
std::vector<std::string> outputNames(const std::string& prefix, const std::string& treefile, const std::string& mapto,
                                     bool details) {
    std::vector<std::string> finals = {prefix + ".txt"};
    if (details)
        finals.push_back(prefix + "-details.txt");
    // A tree file takes precedence over a list and a mapto file, just as in analyse(), so the two
    // must change together. With prefix "out", no tree file, a mapto file and details, the finals
    // are out.txt, out-details.txt, out-merged.tre and out-mapped.tre: eight names with the
    // partial ones.
    if (!treefile.empty()) {
        finals.push_back(prefix + "-majrule.tre");
    } else {
        finals.push_back(prefix + "-merged.tre");
        if (!mapto.empty())
            finals.push_back(prefix + "-mapped.tre");
    }
    std::vector<std::string> names;
    for (const std::string& name : finals) {
        names.push_back(name);
        names.push_back(partialName(name));
    }
    return names;
}

}  // namespace

Qesta::Qesta(const std::string& outfile_prefix, const std::string& version)
    : _outfile_prefix(outfile_prefix),
      _version(version) {}

// There is a single start time, so timed spans must not nest: a second start before stopTimer()
// would drop the time already run.
void Qesta::startTimer() { _start_time = boost::posix_time::microsec_clock::universal_time(); }

void Qesta::stopTimer() {
    _end_time = boost::posix_time::microsec_clock::universal_time();
    // Each span is cut to whole milliseconds before it is added: 1999 microseconds count as 1
    // millisecond, or 0.001 seconds.
    long milliseconds = static_cast<long>((_end_time - _start_time).total_microseconds() / 1000);
    _total_seconds += static_cast<double>(milliseconds) * 0.001;
}

// Opens the partial file and discards whatever it held before. The error gives the final name, not
// the partial one.
void Qesta::openOutput(std::ofstream& out, const std::string& name) {
    out.open(partialName(name), std::ios::out | std::ios::trunc);
    if (!out)
        throw XQesta(boost::format("Could not write file %s") % name);
}

void Qesta::closeOutput(std::ofstream& out, const std::string& name) {
    if (!finishOutput(out, name))
        throw XQesta(boost::format("Could not write file %s") % name);
}

void Qesta::writeReportHeader(const std::string& treefile, const std::string& listfile, unsigned skip, bool rooted,
                              const std::string& mapto, bool maptorooted, bool details, unsigned outgroup) {
    _report_out << "Qesta " << _version << "\n\n";
    _report_out << "Options specified:\n";
    _report_out << "   --treefile: " << treefile << "\n";
    _report_out << "   --listfile: " << listfile << "\n";
    _report_out << "       --skip: " << skip << "\n";
    _report_out << "     --rooted: " << boolText(rooted) << "\n";
    _report_out << "    --details: " << boolText(details) << "\n";
    _report_out << "   --outgroup: " << outgroup << "\n";
    _report_out << "    --outfile: " << _outfile_prefix << "\n";
    _report_out << "      --mapto: " << mapto << "\n";
    _report_out << "--maptorooted: " << boolText(maptorooted) << "\n";
    _report_out << "\n";
    // Pushes the header out to the file before the long reading starts.
    _report_out.flush();
}

// Trees are counted as they are read: the file is never held whole.
void Qesta::readAndCountTreeFile(const std::string& name, unsigned skip, TreeManipShPtr tm, CCDMap& ccdmap,
                                 unsigned subset, unsigned nsubsets) {
    startTimer();
    TreeFileStream stream(name);
    unsigned count = 0;
    // The translate statement has been read before the first visit, so checkStandardNumbering()
    // runs with this file's taxa known. It runs once per file, and not at all when the skip leaves
    // no trees. Only visited statements are counted: 100 trees with a skip of 10 give 90.
    readTreeStatements(stream, skip, name, [&](std::string_view statement) {
        if (count++ == 0)
            checkStandardNumbering();
        countTreeStatement(statement, tm, ccdmap, subset, nsubsets);
    });
    stopTimer();
    // A zero is stored too, so that counts and file names keep the same positions when a listed
    // file has no trees.
    _tree_counts.push_back(count);
    std::string line = str(boost::format("Read %d trees from tree file %s\n") % count % name);
    std::cout << line;
    _report_out << line;
}

// The map is keyed by name, so finding a number takes a scan. A number that no taxon has gives an
// empty name.
std::string Qesta::outgroupName() const {
    for (const auto& [name, number] : _taxon_number_map)
        if (number == _outgroup)
            return name;
    return "";
}

void Qesta::analyse(const std::string& treefile, const std::string& listfile, unsigned skip, const std::string& mapto,
                    std::string& report, std::string& details) {
    auto tm = std::make_shared<TreeManip<Node>>();
    CladeInfoList clade_info;
    std::string newick;
    if (!treefile.empty()) {
        // With a list file too, only the tree file is analysed (the list was checked above).
        _tree_file_names.assign(1, treefile);
        resetTopologies(1);
        _treefile_ccdmap = CCDMap();
        readAndCountTreeFile(treefile, skip, tm, _treefile_ccdmap, 0, 1);
        if (_tree_counts.back() == 0)
            throw XQesta("Quitting because no trees were found to process.");
        estimateInfo(_treefile_ccdmap, report, details, clade_info);
        buildMajorityRuleTree(clade_info, clade_info, newick);
        writeTreeFile("majrule", newick);
        return;
    }
    std::cout << boost::format("Reading tree file names from list file %s\n") % listfile;
    unsigned n = static_cast<unsigned>(_tree_file_names.size());
    resetTopologies(n);
    // One map gathers the counts of all listed files, with i telling them apart as subsets, so the
    // number of files must be known before the first is read.
    _listfile_ccdmap = CCDMap();
    for (unsigned i = 0; i < n; ++i)
        readAndCountTreeFile(_tree_file_names[i], skip, tm, _listfile_ccdmap, i, n);
    // Files without trees are allowed one by one, but not all of them.
    if (_listfile_ccdmap.size() == 0)
        throw XQesta("Quitting because no trees were found to process.");
    // estimateInfo() needs at least one clade, which the check above ensures. It leaves clade_info
    // sorted by the third value, the clade posterior, and the tree builder receives it in that
    // order.
    estimateInfo(_listfile_ccdmap, report, details, clade_info);
    buildMajorityRuleTree(clade_info, clade_info, newick);
    writeTreeFile("merged", newick);
    if (!mapto.empty()) {
        std::string mapped;
        mapToTree(mapto, clade_info, mapped);
        writeTreeFile("mapped", mapped);
    }
}

// Returns 0 on success and 1 when an XOutputClash or XQesta stops the run; other exceptions pass
// to the caller. File names and options are both checked before any tree is read.
int Qesta::run(std::string treefile, std::string listfile, unsigned skip, bool rooted, std::string mapto,
               bool maptorooted, bool details, unsigned outgroup) {
    const std::string report_name = _outfile_prefix + ".txt";
    const std::vector<std::string> outputs = outputNames(_outfile_prefix, treefile, mapto, details);
    auto openReport = [&] {
        openOutput(_report_out, report_name);
        writeReportHeader(treefile, listfile, skip, rooted, mapto, maptorooted, details, outgroup);
    };
    try {
        // No output may name an input: checked before anything is written.
        checkOutputsSpareInputs(outputs, {{"list file", listfile},
                                          {"tree file", treefile},
                                          {"mapto file", mapto},
                                          {"configuration file", "qesta.conf"}});
        _tree_file_names.clear();
        // The names inside the list are known only once it has been read, so they get a check of
        // their own, still ahead of opening the report.
        if (!listfile.empty()) {
            _tree_file_names = readListfile(listfile);
            std::vector<InputFile> listed;
            for (const std::string& name : _tree_file_names)
                listed.push_back({"tree file", name});
            checkOutputsSpareInputs(outputs, listed);
        } else {
            _tree_file_names.push_back(treefile);
        }
        // Opened before the option checks below, so a run they refuse still leaves a report
        // showing the options it was given.
        openReport();

        _save_details = details;
        _outgroup = outgroup;
        _input_rooted = rooted;
        _mapto_rooted = maptorooted;
        _rooted = rooted;
        if (outgroup == 0 && !rooted)
            throw XQesta(
                "outgroup taxon specified must be a number greater than zero unless trees are rooted "
                "(in which case outgroup specification is ignored)");
        if (!listfile.empty() && _tree_file_names.size() == 1)
            throw XQesta("use --treefile (not --listfile) if there is only one tree file to process");
        if (_tree_file_names.empty())
            throw XQesta("found no tree file names in specified listfile");

        std::string report;
        std::string details_text;
        analyse(treefile, listfile, skip, mapto, report, details_text);

        // Printed after analyse(), since outgroupName() searches names that come from the
        // translate statements.
        if (_input_rooted) {
            std::cout << "Input trees assumed to be rooted\n";
        } else {
            std::cout << "Input trees assumed to be unrooted\n";
            std::cout << boost::format("Each input tree was rooted at outgroup taxon %d (\"%s\")\n") % _outgroup %
                             outgroupName();
        }

        _report_out << "\n" << report;
        closeOutput(_report_out, report_name);

        // details_text is started by estimateInfo() whether or not it was asked for; the flag
        // decides here if it reaches a file.
        if (_save_details) {
            const std::string details_name = _outfile_prefix + "-details.txt";
            openOutput(_details_out, details_name);
            _details_out << "\n" << details_text;
            closeOutput(_details_out, details_name);
        }

        std::cout << "\nRequired " << _total_seconds << " total seconds" << std::endl;
        return 0;
    } catch (const XOutputClash& x) {
        // Nothing is written: not even the report of what went wrong.
        std::cout.flush();
        std::cerr << x.what() << std::endl;
        return 1;
    } catch (const XQesta& x) {
        std::cout.flush();
        std::cerr << x.what() << std::endl;
        // The report keeps what was written before the error.
        try {
            // An error raised before openReport(), such as an unreadable list file, finds the
            // stream closed. Opening it here gives that run a report too, with just the header.
            if (!_report_out.is_open())
                openReport();
            finishOutput(_report_out, report_name);
        } catch (const XQesta&) {  // the report cannot be written either
        }
        return 1;
    }
}

}  // namespace qesta
