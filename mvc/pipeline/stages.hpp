#pragma once

#include "mvc/pipeline/stage.hpp"

namespace mvc {

// The framework's stages, in the order the application usually lists them.

/// Reloads the templates when a watched file changed; a reload error answers 500.
class FileWatchStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Turns any exception raised later into the 500 "Runtime Panic" error page.
class FaultRecoveryStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Matches the request to a route; answers 404 when none matches.
class RoutingStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Lets an action replace the rest of the chain; nothing in this service does.
class FilterOverrideStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override { rest(cx); }
};

/// Parses query, form and JSON body into the parameter set.
class ParamsStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Reads the signed session cookie and writes it back when the session holds entries.
class SessionStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Reads the flash cookie and, when the rest returns normally, sets it to this request's messages.
class FlashStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Creates the validation context, restoring and clearing the validation-errors cookie.
class ValidationStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Chooses the request's locale: parameter, cookie, then Accept-Language.
class LocaleStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Runs the controller's interceptors; this service registers none.
class InterceptorStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override { rest(cx); }
};

/// Compresses the answer with gzip or deflate when enabled and accepted.
class CompressionStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

/// Calls the controllers' before/after hooks; no controller of this service has any.
class HooksStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override { rest(cx); }
};

/// Binds the arguments and calls the action; its answer becomes the request's result.
class InvokeStage final : public Stage {
public:
    void Run(Context& cx, Chain rest) const override;
};

}  // namespace mvc
