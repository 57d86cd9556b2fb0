#include "nexus/tree_file_stream.hpp"

#include <algorithm>
#include <cstring>

#include <boost/format.hpp>
#include "io/input_file.hpp"

#include "nexus/name_scan.hpp"
#include "nexus/nexus_scan.hpp"
#include "nexus/read_progress.hpp"

namespace qesta {

namespace {

// Whether every comment that may open in [from, to) is known to close within
// text: the last '[' there has a ']' two or more places on, and so has every
// '[' before it. Otherwise the rest of the file could turn that '[' into a
// comment that hides what a scanner found.
bool commentsCloseWithin(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t open = text.substr(from, to - from).rfind('[');
    return open == std::string_view::npos || text.find(']', from + open + 2) != std::string_view::npos;
}

XQesta endsInsideTree(const std::string& file_name) {
    return XQesta(boost::format("Tree file %s ends inside a tree description: a ';', a closing quote or a closing "
                                "bracket is missing") %
                  file_name);
}

}  // namespace

TreeFileStream::TreeFileStream(const std::string& file_name, std::size_t block_size)
    : _file_name(file_name),
      _block_size(std::max<std::size_t>(block_size, 1)) {
    _in.emplace(file_name);
    readBlock();
    if (_end == 0)
        throw emptyFile(file_name);
}

std::string_view TreeFileStream::head(std::size_t n) {
    while (text().size() < n && !atEnd())
        readBlock();
    return text().substr(0, n);
}

TreeFileStream TreeFileStream::ofText(std::string_view text) {
    TreeFileStream stream;
    stream._whole = text;
    return stream;
}

// What find finds in the text up to the end of the first tree statement (of any
// keyword case), or in the whole text when it has none.
template <class Find>
std::optional<std::string_view> TreeFileStream::findBeforeTrees(Find find) {
    for (;;) {
        std::string_view t = text();
        std::size_t first_end = 0;
        std::string_view statement;
        const bool tree = nexus::nextNamedTreeStatement(t, first_end, statement);
        if (tree && (atEnd() || commentsCloseWithin(t, 0, static_cast<std::size_t>(statement.data() - t.data()))))
            return find(t.substr(0, first_end));
        std::optional<std::string_view> body = find(t);
        if (atEnd() || (!tree && body && commentsCloseWithin(t, 0, static_cast<std::size_t>(body->data() - t.data()))))
            return body;
        readBlock();
    }
}

std::optional<std::string_view> TreeFileStream::translateBody() { return findBeforeTrees(nexus::findTranslateBody); }

std::optional<std::string_view> TreeFileStream::taxlabelsBody() { return findBeforeTrees(nexus::findTaxlabelsBody); }

bool TreeFileStream::nextStatement(std::string_view& statement) {
    if (_form != Form::numbered)
        return nextNamedStatement(statement);
    for (;;) {
        std::string_view t = text();
        std::size_t pos = _pos;
        bool found = nexus::nextTreeStatement(t, pos, statement);
        if (atEnd() || (found && commentsCloseWithin(t, _pos, static_cast<std::size_t>(statement.data() - t.data())))) {
            if (found)
                _pos = pos;
            else if (nexus::holdsTreeKeyword(t, _pos))
                throw endsInsideTree(_file_name);
            return found;
        }
        dropBefore(_pos);
        readBlock();
    }
}

// A statement found is whole: the scan knows every quote and comment from the end
// of the statement before on. Text after the last tree of a Newick file must be blank,
// and hold no part of a statement in a NEXUS file.
bool TreeFileStream::nextNamedStatement(std::string_view& statement) {
    const bool newick = _form == Form::newick;
    for (;;) {
        std::string_view t = text();
        if (newick ? nexus::nextNewickStatement(t, _pos, statement) : nexus::nextNamedTreeStatement(t, _pos, statement))
            return true;
        if (atEnd()) {
            const std::string_view rest = t.substr(_pos);
            if (newick ? !nexus::holdsNoTree(rest) : nexus::holdsPartOfStatement(rest))
                throw endsInsideTree(_file_name);
            return false;
        }
        dropBefore(_pos);
        readBlock();
    }
}

std::uint64_t TreeFileStream::statementCount() const {
    TreeFileStream again = _in ? TreeFileStream(_file_name, _block_size) : ofText(_whole);
    again._form = _form;
    std::uint64_t n = 0;
    for (std::string_view statement; again.nextStatement(statement);)
        ++n;
    return n;
}

// Reads at least a block, and at least as much as is buffered, so that a
// statement longer than many blocks is scanned a few times only.
void TreeFileStream::readBlock() {
    const std::size_t want = std::max(_block_size, _end);
    if (_buffer.size() < _end + want)
        _buffer.resize(_end + want);
    const std::size_t got = _in->read(_buffer.data() + _end, want);
    if (got < want)
        _eof = true;
    checkNoNul(_buffer.data() + _end, got, _file_name);
    _end += got;
    readProgress().bytes.fetch_add(got, std::memory_order_relaxed);
}

void TreeFileStream::dropBefore(std::size_t pos) {
    std::memmove(_buffer.data(), _buffer.data() + pos, _end - pos);
    _end -= pos;
    _pos -= pos;
}

}  // namespace qesta
