/*
 * Builds the request pipeline from fourteen stage objects with static lifetime, listed in the
 * order a request passes through them. They are exposed as a span over one constant array. The
 * header filter sits after locale handling and before interceptors.
 */
#include "app/init.hpp"

#include <array>

#include "app/header_filter.hpp"
#include "mvc/pipeline/stages.hpp"

namespace app {
namespace {

const mvc::FileWatchStage kFileWatch;
const mvc::FaultRecoveryStage kFaultRecovery;
const mvc::RoutingStage kRouting;
const mvc::FilterOverrideStage kFilterOverride;
const mvc::ParamsStage kParams;
const mvc::SessionStage kSession;
const mvc::FlashStage kFlash;
const mvc::ValidationStage kValidation;
const mvc::LocaleStage kLocale;
const HeaderFilter kHeaderFilter;
const mvc::InterceptorStage kInterceptor;
const mvc::CompressionStage kCompression;
const mvc::HooksStage kHooks;
const mvc::InvokeStage kInvoke;

const std::array<const mvc::Stage*, 14> kStages{
    &kFileWatch,  &kFaultRecovery, &kRouting,     &kFilterOverride, &kParams, &kSession, &kFlash,
    &kValidation, &kLocale,        &kHeaderFilter, &kInterceptor,   &kCompression, &kHooks, &kInvoke,
};

}  // namespace

std::span<const mvc::Stage* const> Pipeline(bool watch) {
    std::span<const mvc::Stage* const> all(kStages);
    // Without watching, subspan(1) drops just the first entry, so the file-watch stage must stay
    // first in kStages.
    return watch ? all : all.subspan(1);
}

}  // namespace app
