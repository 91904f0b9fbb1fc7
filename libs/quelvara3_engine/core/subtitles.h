// The texts a game-3 frame ends with: the current film subtitle (plain, or
// the centred fading caption of the cinematics) and the captions of the
// voices still playing, each in a box over the frame's bottom, most with a
// black shadow one pixel left and down.
#pragma once

#include "quelvara3_engine/core/sounds.h"
#include "quelvara3_engine/text/texts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

namespace quelvara3_engine::core {

// The subtitle shown over the frame.
struct Subtitle {
    enum class Style : std::uint8_t { Plain = 0, Centred = 1 };
    std::vector<std::uint8_t> text;
    Style style = Style::Plain;
    std::array<std::uint8_t, 3> rgb {}; // red, green, blue
};

// One text to print at the end of a frame.
struct TextPrint {
    std::vector<std::uint8_t> text;
    text::TextBox box;
    std::uint32_t colour = 0; // 0xRRGGBB
    std::uint8_t kind = 0;    // the font kind
    friend bool operator==(TextPrint const&, TextPrint const&) = default;
};

// The game's subtitle state.
struct Subtitles {
    std::optional<text::Texts> texts; // loaded on first use
    std::optional<Subtitle> current;
};

// The subtitle's prints: the centred caption alone, or a shadow then the text.
std::vector<TextPrint> subtitle_prints(Subtitle const& subtitle);

// The prints of the caption slot k (0 lowest, each further one 15 pixels
// higher): its shadow, then its text in the slot's colour.
void caption_prints(std::size_t k, std::vector<std::uint8_t> text, std::array<std::int32_t, 3> const& colour, std::vector<TextPrint>& out);

// The captions of the voices' slots (`VoiceSlot`: text, name, colour, active): a slot
// whose sound still plays is printed, one whose sound stopped is cleared.
template<class Slots, class Playing>
void plan_captions(Slots& slots, Playing&& playing, std::vector<TextPrint>& out)
{
    for (std::size_t k = 0; k < std::size(slots); ++k) {
        auto& slot = slots[k];
        if (!slot.active)
            continue;
        if (playing(slot.name)) {
            caption_prints(k, { slot.text.begin(), slot.text.end() }, slot.colour, out);
            continue;
        }
        slot.text.clear();
        slot.name.clear();
        slot.colour = { 255, 255, 255 };
        slot.active = false;
    }
}

// A frame's prints: none while subtitles are off (and the slots are left
// alone); the subtitle alone when it has bytes; else the captions.
template<class Slots, class Playing>
std::vector<TextPrint> frame_prints(bool subtitles_on, std::optional<Subtitle> const& current, Slots& slots, Playing&& playing)
{
    if (!subtitles_on)
        return {};
    if (current && !current->text.empty())
        return subtitle_prints(*current);
    std::vector<TextPrint> out;
    plan_captions(slots, playing, out);
    return out;
}

} // namespace quelvara3_engine::core
