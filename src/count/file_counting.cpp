#include "count/file_counting.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "count/file_sharing.hpp"
#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"

namespace qesta {

namespace {

constexpr std::uintmax_t kBytesPerThread = std::uintmax_t(8) << 20;
// Workers go past their window of batches while the results waiting hold fewer keys.
constexpr size_t kKeysWaiting = size_t(1) << 17;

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
    std::vector<unsigned> subset;  // by file
};

// A batch of files counted on a worker thread: their counts, in the subsets that the
// batch's files belong to, and the trees of each file, or the error that stopped it.
struct BatchResult {
    std::optional<TreeCounter> counter;
    std::vector<unsigned> trees;
    std::exception_ptr error;
};

// Files 1..n-1 counted by worker threads in batches of consecutive files (so that
// many small files cost few counters and merges), each batch into a counter of its
// own, taken in order; results are handed over as they are done. A worker takes a
// batch only a few batches ahead of the one taken last, or further while the results
// waiting hold few keys, so that waiting results stay small. The taxa must be known.
class FileWorkers {
public:
    FileWorkers(const TreeFiles& files, const BurnIn& skip, int root_at, unsigned threads, const TaxonTable& taxa)
        : _files(files),
          _skip(skip),
          _root_at(root_at),
          _taxa(taxa),
          _batch(batchSize(static_cast<unsigned>(files.names.size()), threads)),
          _nbatches((static_cast<unsigned>(files.names.size()) - 1 + _batch - 1) / _batch),
          _window(2 * threads),
          _results(_nbatches),
          _done(_nbatches) {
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

    unsigned batches() const { return _nbatches; }
    // The files of batch k, first and one past the last.
    std::pair<unsigned, unsigned> files(unsigned k) const {
        const unsigned first = 1 + k * _batch;
        return {first, std::min(static_cast<unsigned>(_files.names.size()), first + _batch)};
    }

    // Waits for batch k and takes its result.
    BatchResult take(unsigned k) {
        std::unique_lock<std::mutex> lock(_mutex);
        _wanted = k;
        _ready.wait(lock, [&] { return _done[k] != 0; });
        _taken = k;
        _keys_waiting -= keysOf(_results[k]);
        _room.notify_all();
        return std::move(_results[k]);
    }

private:
    // Batches enough for every thread to have several.
    static unsigned batchSize(unsigned nfiles, unsigned threads) {
        return std::clamp((nfiles - 1) / (8 * threads), 1u, 64u);
    }
    static size_t keysOf(const BatchResult& result) { return result.counter ? result.counter->ccdmap().size() : 0; }

    void work() {
        for (unsigned k; !_stop && (k = _next++) < _nbatches;) {
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _room.wait(lock, [&] { return _stop || k < _taken + _window || _keys_waiting < kKeysWaiting; });
            }
            BatchResult result = count(k);
            std::lock_guard<std::mutex> lock(_mutex);
            _keys_waiting += keysOf(result);
            _results[k] = std::move(result);
            _done[k] = 1;
            if (k == _wanted)
                _ready.notify_one();
        }
    }

    // Into a counter of the batch's subsets, which follow one another.
    BatchResult count(unsigned k) const {
        const auto [first, last] = files(k);
        const unsigned first_subset = _files.subset[first];
        BatchResult result;
        try {
            TaxonTable taxa = _taxa;  // a later file only reads it, but each thread keeps its own
            result.counter.emplace(static_cast<unsigned>(taxa.size()), _files.subset[last - 1] - first_subset + 1,
                                   _root_at);
            for (unsigned i = first; i < last; ++i) {
                TreeFileStream stream(_files.names[i]);
                TreeFileReader file(stream, _files.names[i], taxa);
                result.trees.push_back(result.counter->countFile(file, _skip, _files.subset[i] - first_subset));
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    }

    const TreeFiles& _files;
    const BurnIn _skip;
    const int _root_at;
    const TaxonTable& _taxa;
    const unsigned _batch;  // files a batch
    const unsigned _nbatches;
    const unsigned _window;  // how far ahead of the batch taken last a worker may go
    std::vector<BatchResult> _results;
    std::vector<char> _done;
    std::atomic<unsigned> _next{0};
    std::atomic<bool> _stop{false};
    unsigned _taken = 0;       // the batch taken last
    unsigned _wanted = 0;      // the batch waited for
    size_t _keys_waiting = 0;  // in the results done and not taken
    std::mutex _mutex;
    std::condition_variable _ready;
    std::condition_variable _room;
    std::vector<std::thread> _threads;
};

// Counts file i into its subset of counter, made (anew while the taxa are unknown) as needed.
void countHere(const TreeFiles& files, unsigned i, const BurnIn& skip, int root_at, TaxonTable& taxa,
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

// Few files and many threads: each file counted on threads / n threads of its own
// (countFileShared), all files at once; the counters of all added up in one go. A file
// that fails is counted again here, into the sum of the files before it.
TreeCounter countFilesShared(const TreeFiles& files, TreeFileReader& first, const BurnIn& skip, int root_at,
                             unsigned threads, TaxonTable& taxa, const FileCounted& counted) {
    const unsigned n = static_cast<unsigned>(files.names.size());
    // Each counting thread takes a few MiB at least: every counter holds most of a
    // sample's clades, so more threads than that only cost memory.
    auto threadsFor = [&](unsigned i) {
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(files.names[i], error);
        return std::min<std::uintmax_t>(threads / n, error ? 1 : 1 + bytes / kBytesPerThread);
    };
    std::vector<std::optional<SharedCount>> results(n);
    std::vector<std::thread> others;
    for (unsigned i = 1; i < n; ++i) {
        others.emplace_back([&, i] {
            try {
                TreeFileStream stream(files.names[i]);
                TaxonTable own = taxa;  // only read by the others, but each file keeps its own
                TreeFileReader file(stream, files.names[i], own);
                results[i] = countFileShared(file, skip, files.subset[i], files.nsubsets, root_at,
                                             static_cast<unsigned>(threadsFor(i)));
            } catch (...) {  // reported when the file is counted again
            }
        });
    }
    results[0] =
        countFileShared(first, skip, files.subset[0], files.nsubsets, root_at, static_cast<unsigned>(threadsFor(0)));
    for (std::thread& t : others)
        t.join();
    std::vector<TreeCounter> counters;
    for (unsigned i = 0; i < n; ++i) {
        if (!results[i]) {  // into the sum of the files before it, as one thread would
            std::optional<TreeCounter> sum;
            if (!counters.empty())
                sum.emplace(TreeCounter::addUp(std::exchange(counters, {}), threads));
            countHere(files, i, skip, root_at, taxa, sum, counted);
            counters.push_back(std::move(*sum));
        } else {
            for (TreeCounter& counter : results[i]->counters)
                counters.push_back(std::move(counter));
            counted(files.subset[i], files.names[i], results[i]->trees);
        }
        results[i].reset();
    }
    return TreeCounter::addUp(std::move(counters), threads);
}

}  // namespace

TreeCounter countTreeFiles(const std::vector<ListEntry>& subsets, const BurnIn& skip, int root_at, unsigned threads,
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
    const bool taxa_known = taxa.size() > 0;
    if (taxa_known && threads >= 2 * n)
        return countFilesShared(files, first, skip, root_at, threads, taxa, counted);
    counter.emplace(static_cast<unsigned>(taxa.size()), files.nsubsets, root_at);
    if (!taxa_known) {  // a later file sets them, one file after another
        counted(0, files.names[0], counter->countFile(first, skip, 0));
        for (unsigned i = 1; i < n; ++i)
            countHere(files, i, skip, root_at, taxa, counter, counted);
        return std::move(*counter);
    }
    FileWorkers others(files, skip, root_at, workers, taxa);
    counted(0, files.names[0], counter->countFile(first, skip, 0));
    for (unsigned k = 0; k < others.batches(); ++k) {
        BatchResult result = others.take(k);
        const auto [begin, end] = others.files(k);
        if (result.error) {
            // Counted again here, after the files before them, they stop as one thread would.
            for (unsigned i = begin; i < end; ++i)
                countHere(files, i, skip, root_at, taxa, counter, counted);
            continue;
        }
        counter->merge(std::move(*result.counter), files.subset[begin]);
        for (unsigned i = begin; i < end; ++i)
            counted(files.subset[i], files.names[i], result.trees[i - begin]);
    }
    return std::move(*counter);
}

}  // namespace qesta
