// Game 5's dialogues: a numbered conversation of the dialogues file played
// line by line, with each line's voice, subtitle box, speech bubble, a
// looping head video for talkers pictured in 2D and lip sync for those in
// 3D. The stage runs them (`Stage::dialog_start`, `dialog_step`,
// `lip_sync`, `lip_swap`, dialogs.cpp).
#pragma once

#include "quelvara3_engine/quelvara5/music.h"
#include "quelvara3_engine/quelvara5/texts.h"
#include "quelvara3_engine/tidefall2004/film2004.h"

#include "quelvara3_data/spr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_engine::quelvara5_play {

using quelvara5_texts::Picturing;

// A loudness window of a voice.
struct LipSync {
    float time = 0;    // seconds from the voice's start: the window's start
    bool open = false; // the window is mostly loud

    // Windows of 0.3 s of 16-bit interleaved samples; none unless the voice
    // has one or two channels, a rate and a whole frame.
    static std::vector<LipSync> analyse(std::span<const std::int16_t> samples, std::uint8_t channels, std::uint32_t rate);
    friend bool operator==(LipSync const&, LipSync const&) = default;
};

// The talkers of a dialogue in the order they first speak, with how each is
// pictured.
std::vector<std::pair<std::string, Picturing>> talkers(quelvara5_texts::Dialogs const& dialogs,
    quelvara5_texts::Dialog const& dialog);

// "datas/sounds/dialog/<language>/QV<id><line>.ogg", the line counted from 1.
std::string voice_path(std::string_view language, std::uint32_t id, std::uint64_t index);

enum class DialogPhase : std::uint32_t { LineStart = 0, Unpictured = 1, Pictured2d = 2, Pictured3d = 3, End = 4 };

// The dialogue the stage plays.
struct DialogRun {
    bool voice_playing = false;
    double voice_duration = 0; // seconds
    double voice_start = 0;    // stage clock
    std::optional<film2004::Film> head;
    std::uint32_t head_next = 1; // the head frame decoded next
    std::uint32_t head_offset = 0;
    bool head_end = false;
    std::vector<std::pair<std::string, Picturing>> talkers;
    std::vector<std::pair<std::string, std::string>> lines; // (talker, text)
    std::vector<std::string> facing;                         // sprites turned to the player
    std::string text;
    std::vector<std::pair<std::string, quelvara3_data::spr::Bank>> banks; // lip-sync banks read so far
    std::optional<quelvara3_data::spr::Bank> bubble;
    std::optional<std::vector<LipSync>> lip;
    std::uint64_t index = 0;
    std::uint64_t count = 0;
    std::uint32_t id = 0;
    float timer = 0; // seconds since the line started
    DialogPhase phase = DialogPhase::LineStart;
    Picturing picturing = Picturing::None;
    bool voice_found = false;
    bool end_request = false;
    std::int32_t text_height = 0;
    bool facing_wait = false;
};

} // namespace quelvara3_engine::quelvara5_play
