#pragma once

#include <thread>
#include <utility>
#include <vector>

namespace qesta {

// Work done on threads of its own while the caller goes on, such as freeing large
// tables (the kernel takes its time over every page); waited for when destroyed. A
// work's captures are destroyed on its thread too. Unthreaded, work is done at once.
class AsideWork {
public:
    explicit AsideWork(bool threaded) : _threaded(threaded) {}
    AsideWork(const AsideWork&) = delete;
    AsideWork& operator=(const AsideWork&) = delete;
    ~AsideWork() {
        for (std::thread& thread : _threads)
            thread.join();
    }

    // work must not throw.
    template <class F>
    void run(F work) {
        if (_threaded)
            _threads.emplace_back(std::move(work));
        else
            work();
    }

private:
    const bool _threaded;
    std::vector<std::thread> _threads;
};

}  // namespace qesta
