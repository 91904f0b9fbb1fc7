// What the inventory and subject frames keep between frames: the bag bar's
// scroll position, the object names of the labels, the last label shown,
// the subject grid and its fix switch. The bar's open flag and fade level
// live with the frame step's state (`RunState`), which the view frame fades.
#pragma once

#include "quelvara3_data/objects.h"
#include "quelvara3_engine/core/subjects.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quelvara3_engine::core {

struct Overlay {
    std::uint64_t scroll = 0;        // the bar's first shown entry
    double scroll_time = 0.0;        // seconds of the host's clock at the last scroll
    std::uint32_t frames = 0;        // inventory frames drawn, for the place hooks
    std::optional<quelvara3_data::objects::ObjectNames> names; // read on the first label
    std::string last_label;          // the bytes of the last label printed
    subjects::Layout layout;         // set on every subject frame
    bool fix_subject_grid = true;    // pick the icons drawn, nothing past them
};

} // namespace quelvara3_engine::core
