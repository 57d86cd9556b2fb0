#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/input_stream.hpp"

namespace qesta {

// The text of a tree file as the NEXUS scanners see it, read block by block:
// a file of any size needs memory for a few tree statements only. Every
// statement and the translate body are what the scanners would find over the
// whole text; text before the last statement handed out is dropped.
class TreeFileStream {
public:
    static constexpr std::size_t kBlockSize = std::size_t(1) << 16;

    // Opens a file, plain or gzipped (io/input_stream.hpp); "File specified (NAME) is
    // empty" when it holds no text.
    explicit TreeFileStream(const std::string& file_name, std::size_t block_size = kBlockSize);
    // A text already in memory (kept by reference).
    static TreeFileStream ofText(std::string_view text);

    // The first characters of the file (all of it when shorter).
    std::string_view head(std::size_t n);
    // Body of the translate statement (nexus::findTranslateBody) before the first tree
    // statement; valid until the next call.
    std::optional<std::string_view> translateBody();
    // Body of the TAXLABELS command (nexus::findTaxlabelsBody) before the first tree statement.
    std::optional<std::string_view> taxlabelsBody();
    // From now on statements are those of a file that names its taxa: the trees of a
    // Newick file (nexus::nextNewickStatement), or else nexus::nextNamedTreeStatement.
    void readAsNamed(bool newick) { _form = newick ? Form::newick : Form::named; }
    // The next tree statement (nexus::nextTreeStatement); valid until the next call. A file
    // that ends inside a statement is an error.
    bool nextStatement(std::string_view& statement);
    // The number of tree statements of the whole text, found by a stream of its own
    // (a file is read once more from its start).
    std::uint64_t statementCount() const;

private:
    TreeFileStream() = default;
    std::string_view text() const { return _in ? std::string_view(_buffer.data(), _end) : _whole; }
    bool atEnd() const { return !_in || _eof; }
    template <class Find>
    std::optional<std::string_view> findBeforeTrees(Find find);
    bool nextNamedStatement(std::string_view& statement);
    void readBlock();
    void dropBefore(std::size_t pos);

    std::string _file_name;
    std::optional<InputStream> _in;  // none: _whole is the whole text
    std::string_view _whole;
    std::string _buffer;  // file text from _pos's origin; bytes [0, _end) hold data
    std::size_t _end = 0;
    std::size_t _block_size = kBlockSize;
    std::size_t _pos = 0;  // where the next statement search starts
    bool _eof = false;
    enum class Form { numbered, named, newick };
    Form _form = Form::numbered;
};

}  // namespace qesta
