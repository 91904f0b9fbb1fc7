// The opened game-1 installation as the engine reads it: game files by name
// from the archives (with the current disc's copies), files beside the game,
// and the facts of the build that the engine's start-up and scripts need.
#pragma once

#include "quelvara_data/files.h"
#include "quelvara_data/game.h"
#include "quelvara_data/text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine::engine {

using ByteVec = std::vector<std::uint8_t>;

// What the engine reads of a build's description.
// The captions of one film, in the few editions that have them: the caption
// sprites' file under "SPRITE\2D\", each line's end tick (5 ms units), where
// the lines are drawn, the ticks between which they show, and the number of
// the "CINEM" film they belong to.
struct FilmCaptionSet {
    std::string file;
    std::vector<std::uint16_t> ends;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::uint8_t film = 0;
};

struct BuildFacts {
    std::string id;                          // the build row's id, for logs
    std::vector<std::string> logo_films;     // start-up logo films, in order
    std::optional<std::string> logo_folder;  // folder text of the start-up error box
    bool logorp = false;                     // the build plays "LOGORP.HNM"
    bool subtitles = true;                   // start value of the subtitles switch
    bool forced_subtitles = false;           // chapter scripts are the "J" set at state 0
    bool bitmap_subtitles = false;           // subtitles in the game's own 8x8 font "DIALOG\FONTS.BIN"
    bool swedish_split = false;              // that font's rows are cut by the Swedish rule
    // The vector font's subtitles: the code page of the edition's texts,
    // its Chinese or Japanese row rule (0 none, 1 traditional Chinese, 2
    // simplified Chinese, 3 Japanese), the Japanese DVD's own rules and the
    // pixels between rows.
    quelvara_data::TextCodePage code_page = quelvara_data::TextCodePage::Windows1252;
    std::uint8_t cjk_language = 0;
    bool japanese_dvd = false;
    std::int32_t subtitle_row_pitch = 14;
    bool hexa_forces_402 = false;
    bool alternating_game_over = false;      // a section's game overs take turns between two narrator lines
    bool early_game_over_voice = false;      // the game-over voice starts before the picture shows
    std::uint8_t language_code = 0;
    bool own_letter_table = false;
    std::uint8_t menu_records = 20;          // click records per menu
    bool five_player_entries = false;        // the players file keeps five entries per array
    bool cursor_rule_537_538 = false;        // characters 537 and 538 show a zone cursor
    std::vector<std::string> music_names;    // track n is entry n - 1, under "WAV\"
    std::vector<std::string> new_sound_names; // new sound k is entry k, under "WAV\"
    // Object ids whose position is the object's icon in "OBJETS1.SPR", and
    // guest ids whose position is the guest's sprite in "SUIVEUR.SPR".
    std::vector<std::int32_t> object_icons;
    std::vector<std::int32_t> guest_sprites;
    // The music list commands: a track started again fades in again, the
    // lists leave the playing track alone, a load list is taken whole or
    // not at all, and nothing is copied below this music level.
    bool music_restart_fade_in = false;
    bool music_skip_playing = false;
    bool music_all_or_nothing = false;
    std::uint8_t music_copy_level = 0;
    std::optional<FilmCaptionSet> film_caption; // none in the editions known so far

    // Menus, fonts and the player screen.
    std::vector<std::uint8_t> big_font_widths;   // the build's own big-font widths (224), or empty
    std::vector<std::uint8_t> small_font_widths; // the build's own small-font widths, or empty
    std::array<std::uint8_t, 256> width_table {}; // credits' letters, small font from 133
    std::int32_t menu_line_width = 22;           // fixed letter width of "<" menu lines
    bool wide_high_characters = false;
    bool menu_record_shift = false;
    bool three_subtitle_states = false;
    bool upper_case_names = false;
    bool dos_letters = false;                    // the DVD's Dutch and Swedish texts are in code page 850
    std::uint8_t cursor_steps = 1;               // warp cursor steps per tick
    std::array<std::string, 2> menu_banks;       // the build's own menu bank and its highlighted version
    std::array<std::string, 2> episode_banks;    // episode-name bank and its highlighted version
};

// The game's files. Names are game names ("WAM\QUELV1.WAM"), matched without
// regard to case; none means missing.
class GameData {
public:
    virtual ~GameData() = default;

    virtual std::optional<ByteVec> read(std::string_view name) const = 0;
    virtual bool contains(std::string_view name) const = 0;
    // True when disc `disc`'s archive holds the name (any archive when the
    // set has none for that disc).
    virtual bool on_disc(std::string_view name, std::uint8_t disc) const = 0;
    // Later reads prefer that disc's copies; off clears the choice.
    virtual void set_disc_copy(bool on, std::uint8_t disc) = 0;
    // The source of the game's own files (for files beside them).
    virtual quelvara_data::SharedSource source() const = 0;
    virtual BuildFacts const& build() const = 0;
};

// A game whose files lie loose in one source, as one disc.
class LooseGame final : public GameData {
public:
    LooseGame(quelvara_data::SharedSource source, BuildFacts build)
        : m_source(std::move(source)), m_build(std::move(build)) { }

    std::optional<ByteVec> read(std::string_view name) const override;
    bool contains(std::string_view name) const override;
    bool on_disc(std::string_view name, std::uint8_t) const override { return contains(name); }
    void set_disc_copy(bool, std::uint8_t) override { }
    quelvara_data::SharedSource source() const override { return m_source; }
    BuildFacts const& build() const override { return m_build; }

private:
    quelvara_data::SharedSource m_source;
    BuildFacts m_build;
};

// An opened game-1 installation: its BIG archives and its build row.
class InstalledGame final : public GameData {
public:
    explicit InstalledGame(quelvara_data::Game game);

    std::optional<ByteVec> read(std::string_view name) const override;
    bool contains(std::string_view name) const override;
    bool on_disc(std::string_view name, std::uint8_t disc) const override;
    void set_disc_copy(bool on, std::uint8_t disc) override;
    quelvara_data::SharedSource source() const override { return m_game.source(); }
    BuildFacts const& build() const override { return m_build; }

    quelvara_data::Game const& game() const { return m_game; }

private:
    quelvara_data::Game m_game;
    BuildFacts m_build;
};

// The facts the engine reads of a build row.
BuildFacts facts_of(quelvara_data::Build const& build);

// True when a game name stays inside the game folder: not empty, no NUL, no
// drive or root, and no "." or ".." piece between separators.
bool stays_in_game_folder(std::string_view name);

} // namespace quelvara_engine::engine
