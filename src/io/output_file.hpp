#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace qesta {

// A file that a run writes: written under NAME.part, in the same directory, and
// moved into place once complete, so that a failed or interrupted run leaves no
// half-written file (see removePartFilesOnSignals).
class OutputFile {
public:
    // Opens NAME.part; "Could not write file NAME" when it cannot.
    explicit OutputFile(std::string name);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // A file not committed is removed.
    ~OutputFile();

    static std::string partialName(const std::string& name) { return name + ".part"; }

    std::ostream& stream() { return _out; }
    void write(std::string_view text) { _out.write(text.data(), static_cast<std::streamsize>(text.size())); }
    // Closes the file and moves it into place; "Could not write file NAME", and no
    // file of either name left by this run, when a write, the close or the move failed.
    void commit();

private:
    std::string _name;
    std::ofstream _out;
    int _part_slot;  // in the table of NAME.part files that a signal removes; -1: none
    bool _committed = false;
};

// From now on SIGINT, SIGTERM and SIGHUP remove the NAME.part files being written,
// then end the process as the signal does by default. A signal ignored when the
// process started (nohup) stays ignored.
void removePartFilesOnSignals();

// A file the run reads, and what it is to the run ("list file", "tree file", ...).
struct InputFile {
    std::string role;
    std::string name;
};

// An output path that names an input file.
class XOutputClash : public XQesta {
public:
    using XQesta::XQesta;
};

// Throws XOutputClash when an output path names the same file as an input (same
// device and inode, however either is spelt), or, for an output not there yet, the
// same place as an input (which the run would read after writing it).
// The inputs are looked at on up to threads threads.
void checkOutputsSpareInputs(const std::vector<std::string>& outputs, const std::vector<InputFile>& inputs,
                             unsigned threads = 1);

}  // namespace qesta
