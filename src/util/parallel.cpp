#include "util/parallel.hpp"

#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>

namespace qesta::detail {

namespace {

// Work offered to helpers, on the stack of the thread that offers it.
struct Job {
    const std::function<void(unsigned)>& work;
    unsigned wanted;       // helpers it takes
    unsigned joined = 0;   // helpers that took it
    unsigned running = 0;  // of them, those not done
};

// Threads that lend themselves to one job at a time, started as jobs need them and
// kept until the process ends (never destroyed: none is joined at exit).
class ThreadPool {
public:
    static ThreadPool& shared() {
        static ThreadPool* pool = new ThreadPool;
        return *pool;
    }

    void offer(Job& job) {
        std::lock_guard<std::mutex> lock(_mutex);
        _jobs.push_back(&job);
        unsigned open = 0;
        for (const Job* j : _jobs)
            open += j->wanted - j->joined;
        try {
            for (; _idle + _starting < open; ++_starting)
                std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {  // no more threads: the job's own thread does the rest
        }
        for (unsigned i = 0; i < job.wanted; ++i)
            _work.notify_one();
    }

    // Returns once no helper can take the job and those that took it are done.
    void withdraw(Job& job) {
        std::unique_lock<std::mutex> lock(_mutex);
        for (auto j = _jobs.begin(); j != _jobs.end(); ++j)
            if (*j == &job) {
                _jobs.erase(j);
                break;
            }
        _done.wait(lock, [&] { return job.running == 0; });
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(_mutex);
        --_starting;
        for (;;) {
            ++_idle;
            _work.wait(lock, [&] { return !_jobs.empty(); });
            --_idle;
            Job& job = *_jobs.front();
            const unsigned worker = ++job.joined;
            if (job.joined == job.wanted)
                _jobs.pop_front();
            ++job.running;
            lock.unlock();
            job.work(worker);
            lock.lock();
            if (--job.running == 0)
                _done.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _work;  // a job was offered
    std::condition_variable _done;  // a job's helpers are done
    std::deque<Job*> _jobs;         // offered, not yet taken by all their helpers
    unsigned _idle = 0;             // threads waiting for a job
    unsigned _starting = 0;         // threads started that have not yet waited
};

}  // namespace

void shareWork(unsigned helpers, const std::function<void(unsigned)>& work) {
    ThreadPool& pool = ThreadPool::shared();
    Job job{work, helpers};
    pool.offer(job);
    work(0);
    pool.withdraw(job);
}

}  // namespace qesta::detail
