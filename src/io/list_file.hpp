#pragma once

#include <string>
#include <vector>

namespace qesta {

// The pieces between runs of whitespace: an empty first piece when text starts with
// whitespace, never an empty last one, the whole text when it holds no whitespace.
std::vector<std::string> splitOnWhitespace(const std::string& text);

// The entries of a list file, in the order in which they stand.
std::vector<std::string> readListfile(const std::string& name);

// One subset of a run: its tree files, whose trees are pooled.
struct ListEntry {
    std::string name;  // as the report names the subset
    std::vector<std::string> files;
};

// A list entry: file names joined by '+' ('++' stands for a '+' in a name). The subset
// is named by the entry as written, or, for one file, by the file's name.
ListEntry readListEntry(const std::string& entry);

}  // namespace qesta
