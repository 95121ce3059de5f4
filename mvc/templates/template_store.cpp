/*
 * Loads Mustache templates from an ordered list of directories into an immutable set with a
 * generation number, shared by pointer, and renders them with kainjow mustache. Load and
 * ReloadIfChanged build a whole new set under reload_mutex_ and swap it in under mutex_, so each
 * Render works on one snapshot taken from Current. Render converts ViewValues to engine data and
 * resolves partials from the same snapshot without regard to case. Each thread keeps engine copies
 * and the last page per template, discarded when the generation changes. An optional DirWatcher
 * drives reloads.
 */
#include "mvc/templates/template_store.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include <kainjow/mustache.hpp>

#include "mvc/fs/read_file.hpp"
#include "mvc/log/log.hpp"
#include "mvc/templates/dir_watcher.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc::templates {
namespace {

namespace mustache = kainjow::mustache;

// Past this much stack below Render, a partial is refused: a template that includes itself
// would otherwise recurse until the thread's stack runs out.
constexpr std::uintptr_t kMaxPartialStackBytes = 1024 * 1024;

std::string NotFoundText(std::string_view name) { return "Template " + std::string(name) + " not found."; }

struct CompiledTemplate {
    std::string name;                          // relative path as found, "/" separators
    std::optional<mustache::mustache> engine;  // empty when the text did not compile
    std::string error;                         // why it did not compile
    mustache::data source;                     // the text, handed out when used as a partial
};

// Keyed by the lower-case name.
using TemplateMap = std::unordered_map<std::string, CompiledTemplate>;

// The name is lower-cased, so "Home/Index.html" and "home/index.html" find the same entry.
const CompiledTemplate* Find(const TemplateMap& templates, std::string_view name) {
    const auto found = templates.find(ascii::ToLower(name));
    return found == templates.end() ? nullptr : &found->second;
}

mustache::data ToData(const ViewValue::Object& object);

mustache::data ToData(const ViewValue& value) {
    return std::visit(
        [](const auto& v) -> mustache::data {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // An unset value becomes false, so it renders empty and fails section tests.
                return mustache::data(false);
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                return mustache::data(v);
            } else if constexpr (std::is_same_v<T, ViewValue::List>) {
                mustache::data list(mustache::data::type::list);
                for (const auto& item : v) list.push_back(ToData(item));
                return list;
            } else {
                // Only the object alternative is left, handled by the overload declared above.
                return ToData(v);
            }
        },
        value.value());
}

mustache::data ToData(const ViewValue::Object& object) {
    mustache::data data(mustache::data::type::object);
    // operator[] moves the converted value in; set() would copy it.
    for (const auto& [key, item] : object) data[key] = ToData(item);
    return data;
}

// Differences between two such frame addresses estimate the stack used between two calls.
std::uintptr_t StackAddress() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

// The engine's lookup, extended: partials are the store's templates, named without regard to
// case. A missing partial or runaway nesting is remembered as the render's problem.
class RenderContext final : public mustache::context<std::string> {
public:
    RenderContext(const mustache::data* root, const TemplateMap& templates)
        : mustache::context<std::string>(root), templates_(templates), stack_base_(StackAddress()) {}

    const mustache::data* get_partial(const std::string& name) const override {
        const std::uintptr_t here = StackAddress();
        // The absolute difference works whether the stack grows down or up.
        const std::uintptr_t used = here < stack_base_ ? stack_base_ - here : here - stack_base_;
        if (used > kMaxPartialStackBytes) {
            Remember("partials nested too deeply at " + name);
            return nullptr;
        }
        // The raw source is handed out, and the engine compiles the partial itself.
        if (const auto* partial = Find(templates_, name)) return &partial->source;
        Remember("partial " + name + " not found");
        return nullptr;
    }

    const std::string& Problem() const { return problem_; }

private:
    // Keeps only the first problem, so the message names the earliest failure.
    void Remember(std::string problem) const {
        if (problem_.empty()) problem_ = std::move(problem);
    }

    const TemplateMap& templates_;
    std::uintptr_t stack_base_;
    mutable std::string problem_;
};

bool IsHidden(const std::filesystem::path& path) {
    const auto name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

struct BuildOutcome {
    TemplateMap templates;
    std::vector<std::string> errors;  // directories or files that could not be read
};

void AddTemplate(TemplateMap& templates, std::string name, std::string text) {
    auto key = ascii::ToLower(name);
    // The first directory wins. Because application views come before module views, an application
    // template hides a module template with the same lower-case name.
    if (templates.count(key)) return;  // an earlier directory has it
    // The source is stored even when compiling fails, so the text can still serve as a partial.
    CompiledTemplate compiled{name, std::nullopt, {}, mustache::data(text)};
    mustache::mustache engine(text);
    if (engine.is_valid()) {
        compiled.engine.emplace(std::move(engine));
    } else {
        compiled.error = "Template " + name + ": " + engine.error_message();
        log::Framework().error("{}", compiled.error);
    }
    templates.emplace(std::move(key), std::move(compiled));
}

void LoadDirectory(const std::filesystem::path& dir, TemplateMap& templates, std::vector<std::string>& errors) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) return;
    std::filesystem::recursive_directory_iterator it(dir, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code type_error;
        if (IsHidden(it->path())) {
            // Hidden directories are not entered.
            if (it->is_directory(type_error)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(type_error)) continue;
        auto text = fs::ReadFile(it->path());
        if (!text) {
            errors.push_back("Failed to read template " + it->path().string());
            continue;
        }
        // The name is relative to its root with "/" separators; views/app/Index.html under root
        // views gives "app/Index.html".
        AddTemplate(templates, it->path().lexically_relative(dir).generic_string(), std::move(*text));
    }
    // A listing error ends this directory but keeps the templates already read from it.
    if (error) errors.push_back("Failed to read template directory " + dir.string() + ": " + error.message());
}

BuildOutcome Build(const std::vector<std::filesystem::path>& dirs) {
    BuildOutcome outcome;
    for (const auto& dir : dirs) LoadDirectory(dir, outcome.templates, outcome.errors);
    return outcome;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

struct TemplateStore::Set {
    TemplateMap templates;
    // Every Set takes a new, increasing number from a process-wide counter. Threads compare it to
    // notice that the set has changed.
    std::uint64_t generation = NextGeneration();

    static std::uint64_t NextGeneration() {
        static std::atomic<std::uint64_t> counter{0};
        return ++counter;
    }
};

namespace {

// The engine keeps the state of the render it runs, so renders running at once need their own
// engines. Each thread keeps one copy per template of the current set, made on first use, instead
// of copying the compiled template on every render.
struct ThreadEngines {
    std::uint64_t generation = 0;
    // Keyed by address, which is meaningful only within one generation because a new set may reuse
    // addresses.
    std::unordered_map<const CompiledTemplate*, mustache::mustache> engines;
    // The last page each template rendered on this thread, by its values: rendering depends on
    // nothing else, so the same values give the same page without running the engine again.
    struct LastPage {
        ViewValues values;
        std::string text;
    };
    std::unordered_map<const CompiledTemplate*, LastPage> pages;

    mustache::mustache& For(std::uint64_t set_generation, const CompiledTemplate& compiled) {
        Sync(set_generation);
        auto found = engines.find(&compiled);
        // Copies the compiled engine the first time this thread renders this template. Callers
        // must already have checked that engine is set.
        if (found == engines.end()) found = engines.emplace(&compiled, *compiled.engine).first;
        return found->second;
    }
    void Drop(const CompiledTemplate& compiled) {
        engines.erase(&compiled);
        pages.erase(&compiled);
    }
    void Sync(std::uint64_t set_generation) {
        if (generation == set_generation) return;
        engines.clear();
        pages.clear();
        generation = set_generation;
    }
    const std::string* Page(std::uint64_t set_generation, const CompiledTemplate& compiled, const ViewValues& values) {
        Sync(set_generation);
        auto found = pages.find(&compiled);
        // A hit needs equal values; any difference falls through to a full render.
        return found != pages.end() && found->second.values == values ? &found->second.text : nullptr;
    }
    void Remember(const CompiledTemplate& compiled, const ViewValues& values, const std::string& text) {
        pages.insert_or_assign(&compiled, LastPage{values, text});
    }
};

// One instance per thread, so the maps need no locking.
thread_local ThreadEngines thread_engines;

}  // namespace

struct TemplateStore::Watcher {
    explicit Watcher(const std::vector<std::filesystem::path>& dirs) : dirs(dirs) {}
    DirWatcher dirs;
};

TemplateStore::TemplateStore(std::vector<std::filesystem::path> dirs)
    : dirs_(std::move(dirs)), set_(std::make_shared<const Set>()) {}

TemplateStore::~TemplateStore() = default;

void TemplateStore::Load() {
    // reload_mutex_ keeps builds one at a time, while mutex_ is held only for the swap, so readers
    // wait just for a pointer copy.
    std::lock_guard reload(reload_mutex_);
    auto outcome = Build(dirs_);
    for (const auto& error : outcome.errors) log::Framework().error("{}", error);
    log::Framework().info("Loaded {} templates", outcome.templates.size());
    // Until the swap, readers keep the old snapshot. An old set is freed when the last render
    // holding it lets go.
    auto set = std::make_shared<const Set>(Set{std::move(outcome.templates)});
    std::lock_guard lock(mutex_);
    set_ = std::move(set);
}

void TemplateStore::Watch() {
    if (watcher_) return;
    try {
        // On failure the error is logged, templates stay fixed and watcher_ stays null, so a later
        // Watch tries again.
        watcher_ = std::make_unique<Watcher>(dirs_);
    } catch (const std::exception& e) {
        log::Framework().error("Templates are not watched: {}", e.what());
    }
}

std::optional<std::string> TemplateStore::ReloadIfChanged() {
    // A lock-free check that costs one atomic load when nothing changed.
    if (!watcher_ || !watcher_->dirs.Changed()) return std::nullopt;
    std::lock_guard reload(reload_mutex_);
    // Another request may have reloaded while this one waited.
    if (!watcher_->dirs.TakeChange()) return std::nullopt;
    auto outcome = Build(dirs_);
    if (!outcome.errors.empty()) {
        // After a read error the old set stays and the flag is set again, so the next call
        // retries. Compile errors do not count here because they are stored per template.
        watcher_->dirs.MarkChanged();
        auto error = JoinLines(outcome.errors);
        log::Framework().error("Template reload failed: {}", error);
        return error;
    }
    log::Framework().info("Reloaded {} templates", outcome.templates.size());
    auto set = std::make_shared<const Set>(Set{std::move(outcome.templates)});
    std::lock_guard lock(mutex_);
    set_ = std::move(set);
    return std::nullopt;
}

std::shared_ptr<const TemplateStore::Set> TemplateStore::Current() const {
    std::lock_guard lock(mutex_);
    return set_;
}

Rendered TemplateStore::Render(std::string_view name, const ViewValues& values) const {
    // Holding the pointer keeps the set, and the CompiledTemplate found in it, alive through this
    // render even if a reload swaps it.
    const auto set = Current();
    const auto* found = Find(set->templates, name);
    if (!found) return {Rendered::Status::kNotFound, NotFoundText(name)};
    if (!found->engine) return {Rendered::Status::kError, found->error};
    try {
        // The same values as this thread's last render of this template return the stored page
        // without running the engine.
        if (const auto* page = thread_engines.Page(set->generation, *found, values)) {
            return {Rendered::Status::kOk, *page};
        }
        const auto data = ToData(values);
        // Created in this frame so the partial depth check measures from here.
        RenderContext context(&data, set->templates);
        auto& engine = thread_engines.For(set->generation, *found);
        auto text = engine.render(context);
        if (!engine.is_valid()) {
            // The engine keeps its error: the next render starts from a fresh copy.
            auto error = "Template " + found->name + ": " + engine.error_message();
            thread_engines.Drop(*found);
            return {Rendered::Status::kError, std::move(error)};
        }
        // A missing or too deeply nested partial makes the whole render an error, and the page is
        // not remembered.
        if (!context.Problem().empty()) {
            return {Rendered::Status::kError, "Template " + found->name + ": " + context.Problem()};
        }
        thread_engines.Remember(*found, values, text);
        return {Rendered::Status::kOk, std::move(text)};
    } catch (const std::exception& e) {
        // The engine may have stopped mid-render, so dropping it makes the next render start from
        // a fresh copy.
        thread_engines.Drop(*found);
        return {Rendered::Status::kPanic, e.what()};
    }
}

// Uses the current snapshot, with the same case-insensitive lookup as Render.
bool TemplateStore::Exists(std::string_view name) const { return Find(Current()->templates, name) != nullptr; }

}  // namespace mvc::templates
