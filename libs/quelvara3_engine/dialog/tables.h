// The dialogue tables of one game-3 world: every line of every dialogue
// (speaker, voice, subtitle, stand, head camera or clip, mood), built from
// info.txt, com.txt and the subtitle language's dial.txt and from which head
// meshes and body films each character has; the stands and clips of
// characters with several are drawn from the game's random seed.
#pragma once

#include "quelvara3_data/dialog.h"
#include "quelvara3_data/files.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_engine::dialog {

using quelvara3_data::dialog::Perso;

// The orientation of one camera of a head scene, as the view camera's
// `orient_to` takes it.
using HeadCamera = std::array<float, 4>;

// One line of a dialogue.
struct Entry {
    std::string perso;              // the speaker, lower-case as in info.txt
    std::string voice;              // the voice file's base name, as written
    std::vector<std::uint8_t> text; // the subtitle's bytes; "Pas de texte" without a dial.txt line
    std::int32_t stand = 0;         // head mesh set or body film set, from 1; 0 = none
    std::int32_t camera = 0;        // head camera number (from 1) or body film clip; 0 = none
    std::int32_t mood = 0;          // handed to the head's mouth
    bool camera_drawn = false;      // the head camera is drawn anew at every start

    friend bool operator==(Entry const&, Entry const&) = default;
};

// Dialogue number → line number → line.
using Entries = std::map<std::int32_t, std::map<std::int32_t, Entry>>;

// What a table is built from.
struct Sources {
    std::string_view video_folder;      // "HNM800" or "HNM640": the body films' folder
    std::string_view world;             // "hoggar", "ldm", … or empty
    std::string_view subtitle_language; // the folder of dial.txt
};

// The game's random draw: the seed advances, and the draw is 1 to r.
std::int32_t draw(std::uint32_t& seed, std::int32_t r);

// The talking-head scene of a character's stand, "mesh/{mesh}s{stand}.db".
std::string head_mesh_path(std::string_view mesh, std::int32_t stand);
// A body film, "hnmdial/{folder}/{world}/{mesh}s{stand}c{clip}.hnm".
std::string body_film_path(std::string_view video_folder, std::string_view world, std::string_view mesh, std::int32_t stand,
    std::int32_t clip);

class Dialogs {
public:
    // Reads the three text files and the head scenes; never fails. Absent or
    // unreadable files leave their part of the table empty. Every draw
    // advances `seed`.
    static Dialogs load_in(quelvara3_data::Q3Files const& files, Sources const& sources, std::uint32_t& seed);

    // Prepares dialogue `number` for a start: its lines without a fixed head
    // camera draw one. Nothing happens for a voice-over or an absent dialogue.
    void open(std::int32_t number, bool voice_over, std::uint32_t& seed);

    // The first character of that name (bytes compared exactly).
    Perso const* perso(std::string_view name) const;
    // "vol" and "hero", ASCII case ignored, are the player's names.
    static bool is_player(std::string_view name);
    // The number of head cameras of a character's stand; none without a head
    // mesh for it.
    std::optional<std::size_t> camera_count(std::string_view name, std::int32_t stand) const;
    // Head camera `number` (from 1) of a character's stand.
    std::optional<HeadCamera> head_camera(std::string_view name, std::int32_t stand, std::int32_t number) const;

    Entry const* entry(std::int32_t dialogue, std::int32_t line) const;
    // Tells a dialogue the game starts that the table lacks: one numbered
    // past the last dialogue of com.txt is told (the file may be cut short
    // between two lines); one below it is a gap of the file as written and
    // is not, nor is any when com.txt was missing or empty. One that com.txt
    // lists but whose every speaker info.txt lacks tells info.txt (cut
    // short after another character).
    void tell_lacking(std::int32_t dialogue) const;
    Entries const& entries() const { return m_entries; }
    std::vector<Perso> const& persos() const { return m_persos; }
    std::string const& world() const { return m_world; }
    std::string const& video_folder() const { return m_video_folder; }
    // A dialogue start sets the folder again from the configuration.
    void set_video_folder(std::string folder) { m_video_folder = std::move(folder); }

private:
    using Key = std::pair<std::string, std::int32_t>; // (mesh, stand)

    std::optional<std::vector<HeadCamera>> const* cameras_of(std::string_view name, std::int32_t stand) const;

    std::vector<Perso> m_persos;
    std::string m_world;
    std::map<Key, std::optional<std::vector<HeadCamera>>, std::less<>> m_head_cameras;
    std::string m_video_folder;
    Entries m_entries;
    std::string m_com_file;                   // com.txt as the player finds it, read with bytes; empty otherwise
    std::optional<std::int32_t> m_com_last;   // the largest dialogue number of its lines
    std::map<std::int32_t, std::string> m_com_speakers; // each dialogue of com.txt: the speaker of its first line
    std::string m_info_file;                  // info.txt as the player finds it, read whole with bytes; empty otherwise
};

} // namespace quelvara3_engine::dialog
