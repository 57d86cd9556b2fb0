#include "io/output_file.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>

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

// The same file by device and inode where both are there; a path that is not there
// yet is the same as another when both name one place.
void checkOutputsSpareInputs(const std::vector<std::string>& outputs, const std::vector<InputFile>& inputs) {
    struct Place {
        std::optional<struct stat> file;
        std::filesystem::path path;
    };
    auto placeOf = [](const std::string& name) {
        Place place;
        struct stat st;
        if (stat(name.c_str(), &st) == 0)
            place.file = st;
        std::error_code ec;
        place.path = std::filesystem::weakly_canonical(name, ec);
        return place;
    };
    std::vector<Place> input_places;  // each input looked at once
    for (const InputFile& input : inputs)
        input_places.push_back(input.name.empty() ? Place() : placeOf(input.name));
    for (const std::string& output : outputs) {
        if (output.empty())
            continue;
        const Place out = placeOf(output);
        for (size_t i = 0; i < inputs.size(); ++i) {
            const Place& in = input_places[i];
            const bool same =
                out.file ? in.file && sameFile(*out.file, *in.file) : !in.path.empty() && in.path == out.path;
            if (same)
                throw XOutputClash(boost::format("Output file %s would overwrite the %s %s: choose another --outfile") %
                                   output % inputs[i].role % inputs[i].name);
        }
    }
}

}  // namespace qesta
