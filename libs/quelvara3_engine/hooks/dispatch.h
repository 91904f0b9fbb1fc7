// Game 3's place hooks: which place logic runs on entering a view and once
// a frame, chosen by the place file name (lower-cased) and the view.
#pragma once

#include "quelvara3_engine/hooks/hx.h"

#include <cstdint>
#include <string_view>

namespace quelvara3_engine::core::hooks {

// On every arrival in a view: the look limit, then the place's entry hook,
// then the ankh coffer's.
void view_entry(Hx& hx);
// Once a frame: the place's step, the full screens and the interdimension
// that the hand or the flags open, then the other places' steps.
void frame(Hx& hx);

// The entry hooks of the places other than hoggar and cfuner.
void other_view(Hx& hx, std::string_view place, std::int32_t view);
// The frame steps run last.
void other_frame_last(Hx& hx, std::string_view place);

} // namespace quelvara3_engine::core::hooks
