#pragma once

#include <span>

namespace mvc {

struct Context;
class Chain;

/// One step of the request pipeline. Stages are stateless and shared by all requests.
class Stage {
public:
    virtual ~Stage() = default;
    /// Does its work, then calls `rest(cx)` to go on, or sets cx.result and returns to stop.
    /// May act again after `rest` returns.
    virtual void Run(Context& cx, Chain rest) const = 0;
};

/// The stages still to run; cheap to copy.
class Chain {
public:
    explicit Chain(std::span<const Stage* const> stages) : stages_(stages) {}
    void operator()(Context& cx) const {
        if (!stages_.empty()) stages_.front()->Run(cx, Chain{stages_.subspan(1)});
    }

private:
    std::span<const Stage* const> stages_;
};

}  // namespace mvc
