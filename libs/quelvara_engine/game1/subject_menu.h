// The subject menu's layout and hit test: a character's subjects as icons
// beside the view, four to a column.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelvara_engine::ui {

inline constexpr std::int32_t kSubjectLeft = 450;
inline constexpr std::int32_t kSubjectStep = 50;
inline constexpr std::int32_t kSubjectIconInset = 25;

struct SubjectDraw {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t sprite = 0;
    friend bool operator==(SubjectDraw const&, SubjectDraw const&) = default;
};

struct SubjectLayout {
    std::vector<SubjectDraw> draws; // per subject: the frame (sprite 0), then the icon
    std::int32_t top = 180;         // the menu's origin is (450, top)
};

SubjectLayout menu_draws(std::span<const std::uint32_t> subjects);

// The subject picked at a point: none off the grid, the subject's value,
// or 0 for a cell past the last subject.
std::optional<std::uint32_t> subject_at(std::span<const std::uint32_t> subjects, std::int32_t top, std::int32_t x,
    std::int32_t y);

} // namespace quelvara_engine::ui
