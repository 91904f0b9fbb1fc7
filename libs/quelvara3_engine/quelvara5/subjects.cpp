// Game 5's dialogue-subject menu: the icon layout, waiting for the character
// to face the player, the subjects' icons and bubble, and the hit test.
#include "quelvara3_engine/quelvara5/inventory.h"
#include "quelvara3_engine/quelvara5/stage.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::quelvara5_play {

namespace spr = quelvara3_data::spr;

namespace {

constexpr std::string_view kDialogFolder = "datas/sprites2d/dialog/";
constexpr std::string_view kSubjectFolder = "datas/sprites2d/dialog/subjects/";
constexpr std::string_view kProxySubject = "datas/sprites2d/dialog/proxy_subject.spr";

// Positions by subject count, relative to the bubble's corner.
constexpr std::array<std::array<std::int32_t, 2>, 8> kRows[8] = {
    { { { 19, 7 } } },
    { { { 19, 7 }, { 99, 7 } } },
    { { { 19, 7 }, { 99, 7 }, { 179, 7 } } },
    { { { 19, 7 }, { 99, 7 }, { 99, 84 }, { 19, 84 } } },
    { { { 19, 7 }, { 99, 7 }, { 179, 7 }, { 179, 84 }, { 99, 84 } } },
    { { { 19, 7 }, { 99, 7 }, { 99, 84 }, { 19, 84 }, { 19, 161 }, { 99, 161 } } },
    { { { 19, 7 }, { 99, 7 }, { 99, 84 }, { 19, 84 }, { 19, 161 }, { 99, 161 }, { 99, 238 } } },
    { { { 19, 7 }, { 99, 7 }, { 99, 84 }, { 19, 84 }, { 19, 161 }, { 99, 161 }, { 99, 238 }, { 19, 238 } } },
};

} // namespace

// Counts above kMaxSubjects get the largest layout, and none gives an empty list. Rows are eight
// entries wide and zero-filled, so only the first n are copied: a count of 3 gives (19, 7), (99,
// 7) and (179, 7). kMaxSubjects must not exceed the eight rows of the table.
std::vector<std::array<std::int32_t, 2>> subject_layout(std::size_t count)
{
    std::size_t const n = std::min(count, kMaxSubjects);
    if (n == 0)
        return {};
    return { kRows[n - 1].begin(), kRows[n - 1].begin() + std::ptrdiff_t(n) };
}

// A returned name means the caller should now supply that character's subjects through
// menu_set_subjects; nullopt means there is nothing to do yet. State 3 asks at once, state 1 first
// waits for the facing animation, and other states ask for nothing.
std::optional<std::string> Stage::menu_wants_subjects()
{
    if (!m_subject_menu)
        return std::nullopt;
    auto& menu = *m_subject_menu;
    if (menu.state == 3)
        return menu.character;
    if (menu.state != 1)
        return std::nullopt;
    auto facing = std::find_if(m_sprites.begin(), m_sprites.end(),
        [&](Sprite const& s) { return s.name == menu.character && s.animation == "facing"; });
    // A missing facing sprite doesn't hold up the menu: the subjects are asked for at once,
    // without switching to the listen animation.
    if (facing == m_sprites.end()) {
        info(fmt::format("/CMenu_Dialog :: Process -> no facing sprite of {}", lossy(menu.character)));
        return menu.character;
    }
    // The animation counts as finished after its frame span at 15 frames per second: frames 10 to
    // 40 take 2 seconds. The min turns a first frame beyond the last into a span of zero, so there
    // is no wait.
    if (facing->clock < double(facing->last - std::min(facing->first, facing->last)) / 15.0)
        return std::nullopt;
    std::string const character = menu.character;
    // This search goes by name alone and can't fail, since the facing sprite already matched that
    // name. It may stop at an earlier sprite of the same name.
    auto first = std::find_if(m_sprites.begin(), m_sprites.end(), [&](Sprite const& s) { return s.name == character; });
    // Both values are read before the erase, which invalidates the iterator, and are passed on so
    // that the listen sprite keeps the old one's priority and persistence.
    std::int32_t const priority = first->priority;
    bool const persistent = first->persistent;
    m_sprites.erase(first);
    add_sprite(character, "listen", PlayMode::Loop, priority, persistent);
    return character;
}

void Stage::menu_set_subjects(std::vector<std::pair<std::string, bool>> subjects)
{
    // Without an open menu the list is dropped.
    if (!m_subject_menu)
        return;
    auto& menu = *m_subject_menu;
    std::vector<std::optional<spr::Bank>> icons;
    icons.reserve(subjects.size());
    for (auto const& [name, full] : subjects) {
        // The fallback goes from the subject's own icon to the shared proxy, then to an empty
        // entry. One entry is pushed per subject either way, so icons and subjects keep matching
        // indices.
        auto icon = load_bank(fmt::format("{}{}.spr", kSubjectFolder, lossy(name)), true, nullptr, "the subject's stand-in icon is shown");
        if (!icon)
            icon = load_bank(std::string(kProxySubject), false, nullptr, "the subject shows no icon");
        icons.push_back(std::move(icon));
    }
    std::optional<spr::Bank> bubble;
    if (!subjects.empty()) {
        // The count in the file name is capped like the layout's, so both describe the same number
        // of slots. An empty list loads no bubble and clears the previous one below.
        std::size_t const n = std::min(subjects.size(), kMaxSubjects);
        bubble = load_bank(fmt::format("{}subject_bubble_{}.spr", kDialogFolder, n), false, nullptr, "the subjects show without their bubble");
    }
    menu.subjects = std::move(subjects);
    menu.icons = std::move(icons);
    menu.bubble = std::move(bubble);
    // The pointer goes back to the menu's click position only when coming from state 3, so this
    // test must precede the change to state 2.
    if (menu.state == 3)
        m_pointer = menu.click;
    menu.state = 2;
}

// The index refers to the subjects list and counts only when the first value is true, because a
// miss also carries 0. Subjects past the layout's cap have no slot and can't be hit.
std::pair<bool, std::size_t> Stage::menu_subject_at(std::int32_t x, std::int32_t y) const
{
    if (!m_subject_menu)
        return { false, 0 };
    auto const layout = subject_layout(m_subject_menu->subjects.size());
    for (std::size_t k = 0; k < layout.size(); ++k) {
        std::int32_t const left = kBubbleX + layout[k][0];
        std::int32_t const top = kBubbleY + layout[k][1];
        // Left and top edges belong to the slot, right and bottom edges don't, so slots that touch
        // would never both claim a point.
        if (left <= x && x < left + kSlotSize && top <= y && y < top + kSlotSize)
            return { true, k };
    }
    return { false, 0 };
}

} // namespace quelvara3_engine::quelvara5_play
