#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

namespace mvc::templates {

/// Watches directory trees for changes on a background thread and keeps one "changed" flag.
/// Every directory below the roots is watched, also those created later; entries whose names
/// begin with "." are ignored (and hidden directories are not entered). Roots that do not exist
/// are skipped. Linux only (inotify).
class DirWatcher {
public:
    /// Starts watching. Throws std::system_error when the kernel refuses a watcher instance;
    /// a single directory that cannot be watched is only logged.
    explicit DirWatcher(const std::vector<std::filesystem::path>& roots);
    /// Stops the thread and releases the watches. Never throws.
    ~DirWatcher();
    DirWatcher(const DirWatcher&) = delete;
    DirWatcher& operator=(const DirWatcher&) = delete;

    /// True when a change was seen and not yet taken; one atomic load.
    bool Changed() const { return changed_.load(std::memory_order_acquire); }
    /// Clears the flag and tells whether it was set.
    bool TakeChange() { return changed_.exchange(false, std::memory_order_acq_rel); }
    /// Sets the flag again, so that work that failed after TakeChange is retried.
    void MarkChanged() { changed_.store(true, std::memory_order_release); }

private:
    void Loop();
    void ReadEvents();
    void AddTree(const std::filesystem::path& dir);

    int inotify_fd_ = -1;
    int stop_fd_ = -1;
    // Watch descriptor -> directory; touched only by the constructor, then only by the thread.
    std::map<int, std::filesystem::path> dirs_;
    std::atomic<bool> changed_{false};
    std::thread thread_;
};

}  // namespace mvc::templates
