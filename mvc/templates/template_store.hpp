#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mvc/view/view_value.hpp"

namespace mvc::templates {

/// The outcome of rendering one template.
struct Rendered {
    enum class Status { kOk, kNotFound, kError, kPanic };
    Status status = Status::kOk;
    std::string text;   ///< the page when kOk; else the problem's description
};

/// Every Mustache template found in the template directories (searched in order; the first file
/// of a name wins), looked up by relative path without regard to case ("App/Index.html").
/// Thread-safe: renders run concurrently with a reload, which swaps the whole set at once.
class TemplateStore {
public:
    explicit TemplateStore(std::vector<std::filesystem::path> dirs);
    ~TemplateStore();

    /// Loads every file below each directory, named by its path relative to that directory with
    /// "/" separators (names beginning with "." are skipped, hidden directories not entered).
    /// A template that does not compile is logged and remembered; using it gives its error.
    /// A file that cannot be read is logged and left out.
    void Load();

    /// Starts watching the directories, recursively, for changes (names beginning with "."
    /// ignored). When the system refuses a watcher this is logged and nothing reloads.
    void Watch();

    /// When watching and something changed since the last successful reload, reloads under one
    /// lock; one atomic load when nothing changed. A template that does not compile is not a
    /// reload error (it is remembered, as by Load). Returns the reload error (a directory or file
    /// that cannot be read): the previous templates stay in use and the reload is tried again on
    /// the next call.
    std::optional<std::string> ReloadIfChanged();

    /// Renders the template `name` (found without regard to case) with `values`. Every template
    /// is also a partial under its name: {{> layout/header.html}}. Outcomes: kOk with the text;
    /// kNotFound with "Template <name> not found."; kError with "Template <name>: <problem>" for a
    /// compile error, a missing partial or partials nested too deeply; kPanic with the text of
    /// an exception raised while rendering. Values: texts, flags, lists, objects ("a.b" reaches
    /// into objects); a null value counts as false.
    Rendered Render(std::string_view name, const ViewValues& values) const;

    /// True when a template of that name (without regard to case) is loaded.
    bool Exists(std::string_view name) const;

private:
    struct Set;
    struct Watcher;
    std::vector<std::filesystem::path> dirs_;
    std::shared_ptr<const Set> Current() const;

    mutable std::mutex mutex_;  // guards set_; held only to copy or swap the pointer
    std::mutex reload_mutex_;   // serialises reloads, so renders never wait for one
    std::shared_ptr<const Set> set_;
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace mvc::templates
