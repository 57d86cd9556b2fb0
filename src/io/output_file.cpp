#include "io/output_file.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <utility>

#include <boost/format.hpp>

namespace qesta {

namespace {

XQesta unwritable(const std::string& name) { return XQesta(boost::format("Could not write file %s") % name); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

OutputFile::OutputFile(std::string name) : _name(std::move(name)) {
    _out.open(partialName(_name), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!_out)
        throw unwritable(_name);
}

OutputFile::~OutputFile() {
    if (_committed)
        return;
    _out.close();
    std::remove(partialName(_name).c_str());
}

void OutputFile::commit() {
    _out.close();
    const std::string partial = partialName(_name);
    if (_out.fail() || std::rename(partial.c_str(), _name.c_str()) != 0) {
        std::remove(partial.c_str());
        throw unwritable(_name);
    }
    _committed = true;
}

void checkOutputsSpareInputs(const std::vector<std::string>& outputs, const std::vector<InputFile>& inputs) {
    std::vector<std::pair<const std::string*, struct stat>> existing;  // outputs that are there already
    for (const std::string& output : outputs) {
        struct stat out_stat;
        if (!output.empty() && stat(output.c_str(), &out_stat) == 0)
            existing.emplace_back(&output, out_stat);
    }
    if (existing.empty())
        return;
    std::vector<std::optional<struct stat>> input_stats;  // each input looked at once
    for (const InputFile& input : inputs) {
        struct stat in_stat;
        const bool there = !input.name.empty() && stat(input.name.c_str(), &in_stat) == 0;
        input_stats.push_back(there ? std::optional<struct stat>(in_stat) : std::nullopt);
    }
    for (const auto& [output, out_stat] : existing)
        for (size_t i = 0; i < inputs.size(); ++i)
            if (input_stats[i] && sameFile(out_stat, *input_stats[i]))
                throw XOutputClash(boost::format("Output file %s would overwrite the %s %s: choose another --outfile") %
                                   *output % inputs[i].role % inputs[i].name);
}

}  // namespace qesta
