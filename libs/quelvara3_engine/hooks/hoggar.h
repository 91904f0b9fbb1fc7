// The desert's spinning top ("hoggar.wam"): five throwing zones in view 1,
// each throw's path lighting or putting out the five stars.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelvara3_engine::core::hooks {

struct Hx;

namespace hoggar {

// The throw running: 0 none, n in 1..5 the top thrown from zone n.
struct State {
    std::int32_t top_throw = 0;
};

// A click on a zone of view 1: throws the top held from one of the five zones.
void toupie_throw(Hx& hx, std::string_view zone_name);
// Once a frame in views 1 to 3 while the view entry armed the top.
void frame(Hx& hx);

} // namespace hoggar
} // namespace quelvara3_engine::core::hooks
