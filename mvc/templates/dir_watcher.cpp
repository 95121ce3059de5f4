/*
 * Implements DirWatcher with inotify and an eventfd. The constructor registers every non-hidden
 * directory under the roots and then starts a thread that polls both descriptors. Inotify events
 * set the shared atomic flag and add watches for directories that are created or moved in. Any
 * readiness on the eventfd, which the destructor writes, ends the loop so that join can return.
 */
#include "mvc/templates/dir_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "mvc/log/log.hpp"

namespace mvc::templates {
namespace {

// Covers content changes, metadata changes, renames in both directions and the loss of a watched
// directory itself.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

bool IsHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

}  // namespace

DirWatcher::DirWatcher(const std::vector<std::filesystem::path>& roots) {
    inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    stop_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stop_fd_ < 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        close(inotify_fd_);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    for (const auto& root : roots) AddTree(root);
    // The thread starts last, so dirs_ is complete before the thread begins to use it.
    thread_ = std::thread([this] { Loop(); });
}

DirWatcher::~DirWatcher() {
    const std::uint64_t one = 1;
    // One write to a fresh eventfd cannot fail in a way that would keep the thread running.
    [[maybe_unused]] const ssize_t written = write(stop_fd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    close(stop_fd_);
    close(inotify_fd_);
}

void DirWatcher::AddTree(const std::filesystem::path& dir) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) return;
    // IN_ONLYDIR makes the call fail if the path stopped being a directory after the check.
    const int wd = inotify_add_watch(inotify_fd_, dir.c_str(), kWatchMask | IN_ONLYDIR);
    if (wd < 0) {
        log::Framework().warn("Cannot watch template directory {}: {}", dir.string(), std::strerror(errno));
        return;
    }
    dirs_[wd] = dir;
    // Recurses once per subdirectory. A listing error ends this level quietly and keeps the
    // watches already added.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code type_error;
        if (!IsHidden(it->path().filename().string()) && it->is_directory(type_error)) AddTree(it->path());
    }
}

void DirWatcher::Loop() {
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    while (true) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log::Framework().error("Template watcher stopped: {}", std::strerror(errno));
            return;
        }
        // Stop is checked before events, so changes still queued at shutdown are dropped.
        if (fds[1].revents != 0) return;
        if (fds[0].revents != 0) ReadEvents();
    }
}

void DirWatcher::ReadEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
        const ssize_t length = read(inotify_fd_, buffer, sizeof buffer);
        // The descriptor is non-blocking, so once the queue is empty read fails with EAGAIN and
        // the batch ends.
        if (length <= 0) return;  // EAGAIN: drained
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each record is a header followed by len name bytes, so adding both reaches the next
            // record.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // IN_IGNORED reports a removed watch, so its descriptor is forgotten.
            if (event->mask & IN_IGNORED) {
                dirs_.erase(event->wd);
                continue;
            }
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view{};
            if (IsHidden(name)) continue;
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                // Files already inside a new subtree are covered by the flag set below, because a
                // reload in the store rebuilds from all directories.
                if (const auto found = dirs_.find(event->wd); found != dirs_.end()) AddTree(found->second / name);
            }
            changed_.store(true, std::memory_order_release);
        }
    }
}

}  // namespace mvc::templates
