#include "count/file_counting.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"

namespace qesta {

namespace {

// One file counted on a thread of its own: its counts, or the error that stopped it.
struct FileResult {
    std::optional<TreeCounter> counter;
    unsigned trees = 0;
    std::exception_ptr error;
};

// Files 1..n-1 counted by worker threads, each into a counter of its own, taken in
// file order; results are handed over as they are done. A worker takes a file only
// a few files ahead of the one merged last, so that waiting results stay few. The
// taxa must be known.
class FileWorkers {
public:
    FileWorkers(const std::vector<std::string>& names, unsigned skip, int root_at, unsigned threads,
                const TaxonTable& taxa)
        : _names(names),
          _skip(skip),
          _root_at(root_at),
          _taxa(taxa),
          _window(4 * threads),
          _results(names.size()),
          _done(names.size()) {
        for (unsigned t = 0; t < threads; ++t)
            _threads.emplace_back([this] { work(); });
    }
    FileWorkers(const FileWorkers&) = delete;
    FileWorkers& operator=(const FileWorkers&) = delete;
    ~FileWorkers() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        _room.notify_all();
        for (std::thread& t : _threads)
            t.join();
    }

    // Waits for file i and takes its result.
    FileResult take(unsigned i) {
        std::unique_lock<std::mutex> lock(_mutex);
        _ready.wait(lock, [&] { return _done[i] != 0; });
        _taken = i;
        _room.notify_all();
        return std::move(_results[i]);
    }

private:
    void work() {
        for (unsigned i; !_stop && (i = _next++) < _names.size();) {
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _room.wait(lock, [&] { return _stop || i < _taken + _window; });
            }
            FileResult result;
            try {
                TreeFileStream stream(_names[i]);
                TaxonTable taxa = _taxa;  // a later file only reads it, but each thread keeps its own
                TreeFileReader file(stream, _names[i], taxa);
                result.counter.emplace(static_cast<unsigned>(taxa.size()), 1, _root_at);
                result.trees = result.counter->countFile(file, _skip, 0);
            } catch (...) {
                result.error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(_mutex);
            _results[i] = std::move(result);
            _done[i] = 1;
            _ready.notify_all();
        }
    }

    const std::vector<std::string>& _names;
    const unsigned _skip;
    const int _root_at;
    const TaxonTable& _taxa;
    const unsigned _window;  // how far ahead of the file taken last a worker may go
    std::vector<FileResult> _results;
    std::vector<char> _done;
    std::atomic<unsigned> _next{1};
    std::atomic<bool> _stop{false};
    unsigned _taken = 0;  // the file taken last
    std::mutex _mutex;
    std::condition_variable _ready;
    std::condition_variable _room;
    std::vector<std::thread> _threads;
};

// The files of the subsets in order, each with its subset.
struct TreeFiles {
    explicit TreeFiles(const std::vector<ListEntry>& subsets) : nsubsets(static_cast<unsigned>(subsets.size())) {
        for (unsigned s = 0; s < nsubsets; ++s)
            for (const std::string& file : subsets[s].files) {
                names.push_back(file);
                subset.push_back(s);
            }
    }

    unsigned nsubsets;
    std::vector<std::string> names;
    std::vector<unsigned> subset;
};

// Counts file i into its subset of counter, made (anew while the taxa are unknown) as needed.
void countHere(const TreeFiles& files, unsigned i, unsigned skip, int root_at, TaxonTable& taxa,
               std::optional<TreeCounter>& counter, const FileCounted& counted) {
    const std::string& name = files.names[i];
    TreeFileStream stream(name);
    TreeFileReader file(stream, name, taxa);
    // Made once the taxa are known: the first file that names any sets them.
    if (!counter || counter->ntax() != taxa.size()) {
        assert(!counter || counter->ccdmap().empty());
        counter.emplace(static_cast<unsigned>(taxa.size()), files.nsubsets, root_at);
    }
    counted(files.subset[i], name, counter->countFile(file, skip, files.subset[i]));
}

}  // namespace

TreeCounter countTreeFiles(const std::vector<ListEntry>& subsets, unsigned skip, int root_at, unsigned threads,
                           TaxonTable& taxa, const FileCounted& counted) {
    const TreeFiles files(subsets);
    const unsigned n = static_cast<unsigned>(files.names.size());
    assert(n > 0);
    std::optional<TreeCounter> counter;
    const unsigned workers = std::min(threads, n) - 1;
    if (workers == 0) {
        for (unsigned i = 0; i < n; ++i)
            countHere(files, i, skip, root_at, taxa, counter, counted);
        return std::move(*counter);
    }
    // The first file's taxa are those that the workers read against.
    TreeFileStream stream(files.names[0]);
    TreeFileReader first(stream, files.names[0], taxa);
    counter.emplace(static_cast<unsigned>(taxa.size()), files.nsubsets, root_at);
    if (taxa.size() == 0) {  // no taxa yet: a later file sets them, one file after another
        counted(0, files.names[0], counter->countFile(first, skip, 0));
        for (unsigned i = 1; i < n; ++i)
            countHere(files, i, skip, root_at, taxa, counter, counted);
        return std::move(*counter);
    }
    FileWorkers others(files.names, skip, root_at, workers, taxa);
    counted(0, files.names[0], counter->countFile(first, skip, 0));
    for (unsigned i = 1; i < n; ++i) {
        FileResult result = others.take(i);
        if (result.error) {
            // Counted again here, after the files before it, it stops as one thread would.
            countHere(files, i, skip, root_at, taxa, counter, counted);
            continue;
        }
        counter->merge(*result.counter, files.subset[i]);
        counted(files.subset[i], files.names[i], result.trees);
    }
    return std::move(*counter);
}

}  // namespace qesta
