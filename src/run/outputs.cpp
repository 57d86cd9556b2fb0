/*
 * Names, fills and completes the files a run leaves behind. The report and the details stay open
 * across the stages, while tree files, tables and figures are each opened, written and committed
 * in one call. The clash check against the inputs has to run before the first of them is opened,
 * and text can be added to the report only between opening and finishing it.
 */
#include "run/outputs.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include <boost/algorithm/string/join.hpp>
#include <boost/format.hpp>

namespace qesta {

namespace {

const char* boolText(bool b) { return b ? "true" : "false"; }

// The name as it stands, or quoted (quotes doubled) unless it is letters, digits and '_' only.
std::string nexusWord(const std::string& name) {
    // An empty name would pass all_of, so it is ruled out first and comes out as ''. The cast
    // matters because isalnum is undefined for negative char values.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (plain)
        return name;
    // For example, it's becomes 'it''s'.
    std::string quoted = "'";
    for (char c : name) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

Outputs::Outputs(const RunSettings& settings, std::string version)
    : _settings(settings),
      _version(std::move(version)) {}

// This list has to match what the writers create: an output missing here could overwrite an input.
// For example, a list run with only --mapto and --html gives 8 final names (report, merged,
// mapped, page, four figures), so 16 with the partial ones.
void Outputs::spareInputs(const std::vector<InputFile>& inputs) const {
    std::vector<std::string> finals = {path(".txt")};
    if (_settings.details)
        finals.push_back(path("-details.txt"));
    // A tree file takes precedence over a list file, as in Qesta::analyse(), and then nothing is
    // mapped.
    if (!_settings.treefile.empty()) {
        finals.push_back(treeFilePath("majrule"));
    } else {
        finals.push_back(treeFilePath("merged"));
        if (!_settings.mapto.empty())
            finals.push_back(treeFilePath("mapped"));
    }
    if (_settings.ccdtree)
        finals.push_back(treeFilePath("ccd"));
    if (_settings.table)
        finals.push_back(path("-clades.tsv"));
    if (_settings.html) {
        finals.push_back(path(".html"));
        for (const std::string& name : figureNames())
            finals.push_back(path("-" + name + ".svg"));
    }
    std::vector<std::string> outputs;
    for (const std::string& name : finals) {
        outputs.push_back(name);
        outputs.push_back(OutputFile::partialName(name));
    }
    checkOutputsSpareInputs(outputs, inputs, _settings.threads);
}

std::vector<std::pair<std::string, std::string>> Outputs::optionList() const {
    std::string outgroup = std::to_string(_settings.outgroup);
    if (!_settings.outgroup_name.empty())
        outgroup += " (\"" + _settings.outgroup_name + "\")";
    return {{"--treefile", _settings.treefile},
            {"--listfile", _settings.listfile},
            {"--skip", _settings.skip.text()},
            {"--rooted", boolText(_settings.rooted)},
            {"--details", boolText(_settings.details)},
            {"--outgroup", outgroup},
            {"--outfile", _settings.outfile_prefix},
            {"--mapto", _settings.mapto},
            {"--maptorooted", boolText(_settings.mapto_rooted)}};
}

void Outputs::openReport() {
    // A report already begun is kept, so finishReport() can call this unconditionally.
    if (_report)
        return;
    _report.emplace(path(".txt"));
    std::ostream& out = _report->stream();
    out << "Qesta " << _version << "\n\n";
    out << "Options specified:\n";
    // The width 13 is the length of --maptorooted, the longest name, so the colons line up.
    for (const auto& [name, value] : optionList())
        out << boost::format("%13s: %s\n") % name % value;
    out << "\n";
}

void Outputs::report(std::string_view text) { _report->write(text); }

// Opens the report first if need be, so a run that fails before its checks still leaves one with
// the options.
void Outputs::finishReport() {
    openReport();
    _report->commit();
    _report.reset();
}

void Outputs::writeTreeFile(const std::string& name, const std::string& newick, const TaxonTable& taxa) {
    if (newick.empty()) {
        report("Majority rule tree is the star tree: no tree file written.\n");
        return;
    }
    // The tree inside is named majrule whichever file it goes to, merged and mapped included.
    writeTreesFile(name, {{"majrule", newick}}, taxa);
}

std::string Outputs::writeTreesFile(const std::string& name, const std::vector<NamedTree>& trees,
                                    const TaxonTable& taxa) {
    const std::string file_name = treeFilePath(name);
    OutputFile file(file_name);
    std::ostream& out = file.stream();
    out << "#nexus\n\nbegin trees;\n  translate\n";
    std::vector<std::string> translate;
    // Joined by hand: with a thousand taxa, formatting took most of the time of the file.
    for (const auto& [number, taxon] : taxa.byNumber())
        translate.push_back("    " + std::to_string(number) + " '" + taxon + "'");
    out << boost::algorithm::join(translate, ",\n") << ";\n";
    for (const NamedTree& tree : trees)
        out << "tree " << nexusWord(tree.name) << " = " << tree.description << ";\n";
    out << "end;\n";
    file.commit();
    return file_name;
}

void Outputs::writeText(const std::string& suffix, std::string_view text) {
    OutputFile file(path(suffix));
    file.write(text);
    file.commit();
}

// Shared by the clash check and Qesta::writePage(), which asserts that the figures drawn agree
// with these names in number.
std::vector<std::string> Outputs::figureNames() const {
    if (!_settings.html)
        return {};
    if (_settings.treefile.empty() && !_settings.mapto.empty())
        return {"tree", "mapped", "subsets", "heatmap"};
    return {"tree", "subsets", "heatmap"};
}

// The stream returned lives only until finishDetails(), so buffered text must be flushed into it
// before that call.
std::ostream& Outputs::openDetails() {
    _details.emplace(path("-details.txt"));
    _details->write("\n");
    return _details->stream();
}

void Outputs::finishDetails() {
    _details->commit();
    _details.reset();
}

}  // namespace qesta
