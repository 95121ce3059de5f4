#pragma once

#include <array>
#include <deque>
#include <functional>
#include <type_traits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "mvc/binding/bind.hpp"
#include "mvc/context/context.hpp"
#include "mvc/results/result.hpp"

namespace mvc {

/// One argument of an action: its request-parameter name and its type ("integer", "text", or a
/// record's name).
struct ArgSpec {
    std::string name;
    std::string type;
};

/// One action: name, arguments in binding order, and the call itself.
struct ActionDesc {
    std::string name;
    std::vector<ArgSpec> args;
    /// Binds the arguments from the context, runs the action on a fresh controller, returns its result.
    std::function<Result(Context&)> invoke;
    /// False for actions that do not block (no database, no call to another service): the server may
    /// run them on its I/O threads instead of handing them to a worker.
    bool blocking = true;
};

/// Marks an action as one that does not block (see ActionDesc::blocking).
inline ActionDesc NonBlocking(ActionDesc desc) {
    desc.blocking = false;
    return desc;
}

/// A controller and its actions, in registration order.
struct ControllerDesc {
    std::string name;
    std::vector<ActionDesc> actions;

    /// The action of that name, compared without regard to case; nullptr when absent.
    const ActionDesc* Find(std::string_view action) const;
};

/// The table of every registered controller; built once at start-up, read-only afterwards.
/// Entries keep their addresses, so pointers into the table stay valid.
class ActionTable {
public:
    void Add(ControllerDesc controller) { controllers_.push_back(std::move(controller)); }
    /// The controller of that name, compared without regard to case; nullptr when absent.
    const ControllerDesc* FindController(std::string_view name) const;
    const ActionDesc* Find(std::string_view controller, std::string_view action) const;
    const std::deque<ControllerDesc>& Controllers() const { return controllers_; }

private:
    std::deque<ControllerDesc> controllers_;
};

/// Base of every controller: gives an action access to its request's context. A fresh
/// controller is made for each request.
class Controller {
public:
    void Attach(Context& cx) { cx_ = &cx; }

protected:
    Context& Cx() const { return *cx_; }
    /// Named values for this request's page template.
    ViewValues& View() const { return cx_->view; }
    /// Renders this action's page with the values set through View().
    Result Render() const { return PageResult{}; }

private:
    Context* cx_ = nullptr;
};

/// Thrown by an action that is declared in the table but not built yet.
struct NotBuiltError : std::logic_error {
    using std::logic_error::logic_error;
};

/// The request-parameter names of an action's arguments: exactly one per argument, or the call
/// does not compile.
template <std::size_t N>
struct ArgNames {
    std::array<std::string_view, N> names{};

    constexpr ArgNames()
        requires(N == 0)
    = default;
    template <class... S>
        requires(sizeof...(S) == N && (std::is_convertible_v<S, std::string_view> && ...))
    constexpr ArgNames(S... given) : names{std::string_view(given)...} {}
};

/// Describes an action implemented by `fn` of controller C. The argument names are the
/// request-parameter names, one per parameter of `fn` (checked at compile time); the types come
/// from the signature.
template <class C, class... A>
ActionDesc Action(std::string name, Result (C::*fn)(A...),
                  ArgNames<sizeof...(A)> arg_names = {}) {
    static_assert(std::is_base_of_v<Controller, C>, "actions belong to a class derived from mvc::Controller");
    ActionDesc desc;
    desc.name = std::move(name);
    std::size_t i = 0;
    ((desc.args.push_back({std::string(arg_names.names[i++]), std::string(ArgTypeName<std::decay_t<A>>())})), ...);
// GCC 12 warns that the controller "may be used uninitialized" when it calls through a member
// function pointer: it reads the would-be virtual slot. The controller is fully constructed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    desc.invoke = [fn, names = arg_names.names](Context& cx) -> Result {
        C controller{};
        controller.Attach(cx);
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            // Braced initialisation binds the arguments in table order.
            std::tuple<std::decay_t<A>...> args{Bind<std::decay_t<A>>(cx, names[I])...};
            return std::invoke(fn, controller, std::move(std::get<I>(args))...);
        }(std::index_sequence_for<A...>{});
    };
#pragma GCC diagnostic pop
    return desc;
}

/// Describes an action whose controller is not built yet: calling it raises a fault that names it.
ActionDesc Unbuilt(std::string controller, std::string name, std::vector<ArgSpec> args = {});

}  // namespace mvc
