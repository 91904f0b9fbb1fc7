// The game-2 engine's saves: the data folder and its store, the options file
// "quelvr2.cfg", numbered save slots, and the save record built from the
// running game and restored into it.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/menu/host.h"
#include "quelvara2_engine/store/dir_files.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <system_error>

namespace quelvara2_engine::engine {

namespace {

constexpr std::string_view kSavesLog = "quelvara2_engine::engine::saves";
namespace sv = quelvara2_data::save;
using sv::SaveData;

// Blocks of the record named here (the data library names the others).
namespace blk {
inline constexpr std::size_t MusicTrack = 11, Text = 12, RodShown = 13, RodOne = 14, SetPiece15 = 15, RodTwo = 16, Cursor = 19,
                             Mode = 26, WebWord = 27, Skull = 30, Ogham = 31, Dialog = 33;
// The set pieces' blocks a load copies into the engine's record.
inline constexpr std::array<std::size_t, 11> kSetPieces = { 15, 20, 21, 22, 23, 24, 25, 26, 28, 29, 32 };
} // namespace blk

constexpr std::size_t kVariables = 300;
constexpr std::size_t kFlags = 1024;
constexpr std::size_t kShownRecords = 1024;
// Bytes in one shown record: the id at 0, the shown flag at 4 and the kind at 8.
constexpr std::size_t kRecord = 12;
// Fills a whole bag record before its fields are written, so unused records and the three bytes
// after the sprite hold this value.
constexpr std::uint8_t kBagFill = 0x63;

// Chapters whose start walk runs again after a load.
constexpr std::array<std::int32_t, 3> kRewalkChapters = { 39, 46, 83 };

// load_data refuses a save from a world outside this list before it changes the game. Names are
// compared without regard to ASCII case.
constexpr std::array<std::string_view, 23> kPortedWorlds = { "tibet.wam", "bigile1.wam", "livre.wam", "ilepoete.wam", "ilepoete2.wam",
    "puit.wam", "chine.wam", "miniature.wam", "salletortue.wam", "labysol.wam", "labyplaf.wam", "yucatan.wam", "salleroi.wam",
    "pyratez.wam", "bat.wam", "xibalba.wam", "riviere.wam", "toile.wam", "planetes.wam", "voiles.wam", "rhea.wam", "annulair.wam",
    "quelvara.wam" };

// Writes the low byte first whatever the machine's own order: 258 becomes 02 01 00 00. The shift
// works on the unsigned value so that negative numbers keep their bit pattern. The caller has to
// leave four bytes from at.
void put_i32(std::span<std::uint8_t> bytes, std::size_t at, std::int32_t value)
{
    auto const u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Reverses put_i32, under the same rule of four bytes from at.
std::int32_t get_i32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i)
        u |= std::uint32_t(bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// Each byte as its own code point.
std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative, pass the
    // test below and be copied unchanged.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // The top two bits go into the first byte and the low six into the second, so 0xE9
            // becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

sv::SystemTime utc_now()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives a negative count, whose remainder would not fit the unsigned
    // milliseconds. It is taken as 0. Otherwise 1500 ms splits into 1 second and 500 ms.
    if (ms < 0)
        ms = 0;
    return sv::SystemTime::from_unix(ms / 1000, static_cast<std::uint16_t>(ms % 1000));
}

} // namespace

// ---------------------------------------------------------------- names and errors

std::string message(SaveError const& e)
{
    // The text of a World error holds the save's raw bytes and is converted here, while the text
    // of a ScriptFatal error is printed as it is. Chapter numbers are padded to three digits, so 7
    // gives chapi007.con.
    switch (e.kind) {
    case SaveErrorKind::NoFolder:
        return "no folder for the saves";
    case SaveErrorKind::EmptySlot:
        return "no save in that slot";
    case SaveErrorKind::Invalid:
        return sv::message(e.invalid);
    case SaveErrorKind::NoScript:
        return "the scripts do not run";
    case SaveErrorKind::Chapter:
        return fmt::format("scenar\\chapi{:03}.con cannot be loaded", e.chapter);
    case SaveErrorKind::World:
        return fmt::format("{}: this world is not ported yet", latin1_to_utf8(e.text));
    case SaveErrorKind::ScriptFatal:
        return fmt::format("script: {}", e.text);
    }
    return "save error";
}

// Writing, loading, listing and deleting all build the name here, so they agree on the file. The
// player's number is part of it, which keeps the slots of two players apart.
std::string slot_entry(std::uint8_t player, std::uint8_t slot) { return "save/" + sv::save_file_name(player, slot); }

bool is_ported_world(std::string_view name)
{
    return std::ranges::any_of(kPortedWorlds, [&](std::string_view w) { return quelvara_base::ascii_iequals(w, name); });
}

// The switches are reduced to true or false, so a stored 5 is written back by to_cfg as 1.
OptionFields OptionFields::from_cfg(sv::Cfg const& cfg)
{
    OptionFields o;
    o.kept_flag = cfg.switch_a != 0;
    o.kept_word = cfg.engine_value;
    o.subtitles = cfg.switch_b != 0;
    o.cross_hair = cfg.switch_c != 0;
    o.scale = cfg.music_factor;
    o.effects_level = cfg.place_volume;
    o.music_volume = cfg.music_volume;
    o.dialogue_level = cfg.dialogue_volume;
    return o;
}

// Starts from the kept file so that fields with no option here, such as the screen size, survive
// the rewrite.
sv::Cfg OptionFields::to_cfg(sv::Cfg const& kept) const
{
    sv::Cfg c = kept;
    c.switch_a = kept_flag ? 1 : 0;
    c.engine_value = kept_word;
    c.switch_b = subtitles ? 1 : 0;
    c.switch_c = cross_hair ? 1 : 0;
    c.music_factor = scale;
    c.place_volume = effects_level;
    c.music_volume = music_volume;
    c.dialogue_volume = dialogue_level;
    return c;
}

// ---------------------------------------------------------------- folder, store, options

void Engine::set_data_dir(std::optional<std::filesystem::path> folder)
{
    // No folder means no store either: saving and loading then report that there is no folder, and
    // the options stay in memory.
    if (!folder) {
        set_store(nullptr);
        return;
    }
    auto const saves = *folder / "save";
    std::error_code ec;
    std::filesystem::create_directories(saves, ec);
    // A folder that cannot be made is only logged. The store is opened all the same, and later
    // writes report their own failure.
    if (ec)
        quelvara_base::log::warn(kSavesLog, "{}: {}", saves.string(), ec.message());
    // set_store clears data_dir, so the folder is recorded after it. In the other order
    // stored_name would lose the full path.
    set_store(std::make_shared<store::DirFiles>(*folder));
    m_saves.data_dir = std::move(folder);
}

// Swaps the store and takes the options from its file. Without a store, or without that file, the
// present options stay in force.
void Engine::set_store(quelvara_engine::SharedStore store)
{
    m_saves.data_dir.reset();
    m_store = std::move(store);
    if (!m_store)
        return;
    if (auto bytes = m_store->read(kCfgEntry)) {
        auto const cfg = sv::Cfg::parse(*bytes);
        m_saves.options = OptionFields::from_cfg(cfg);
        m_saves.cfg = cfg;
        apply_options();
        // Only a width of 800 selects 800 x 600; any other width gives 640 x 480. A file with 1024
        // x 768 is thus warned about, while m_saves.cfg keeps the numbers it was read with.
        std::uint32_t const w = cfg.screen_width == 800 ? 800 : 640;
        std::uint32_t const h = cfg.screen_width == 800 ? 600 : 480;
        if (cfg.screen_width != w || cfg.screen_height != h)
            quelvara_base::log::warn(kSavesLog, "quelvr2.cfg: screen {} x {}, {} x {} used", cfg.screen_width, cfg.screen_height, w, h);
    }
    load_music_copies();
}

void Engine::apply_options()
{
    // The levels live where the sound and the dialogues read them; the music
    // ramp's current level stays as it is.
    auto const& o = m_saves.options;
    auto const level = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    m_audio.music.scale = level(o.scale);
    m_audio.music.volume = level(o.music_volume);
    m_audio.effects_volume = level(o.effects_level);
    m_dialogs.voice_volume = level(o.dialogue_level);
    // Copied from the music's scale, so it has to follow the line that sets that scale.
    m_dialogs.master_scale = m_audio.music.scale;
    m_dialogs.subtitles = o.subtitles;
}

// Gives the name shown in logs and notices: the full path for a store in a folder, or the bare
// entry name when there is no folder or no path for the entry.
std::string Engine::stored_name(std::string_view entry) const
{
    if (!m_saves.data_dir)
        return std::string(entry);
    if (auto path = store::DirFiles(*m_saves.data_dir).path(entry))
        return path->string();
    return std::string(entry);
}

bool Engine::write_cfg()
{
    if (!m_store)
        return false;
    // The present options are laid over the file as last read, and m_saves.cfg itself is not
    // changed by it.
    auto const bytes = m_saves.options.to_cfg(m_saves.cfg).to_bytes();
    // A failed write is told, never taken for a saved options file.
    if (auto const written = m_store->write(kCfgEntry, bytes); !written) {
        quelvara_base::log::warn(kSavesLog, "{}: the options were not saved: {}", stored_name(kCfgEntry), written.error().reason);
        return false;
    }
    return true;
}

// Changes only the copy in memory; the size reaches the disc with the next write_cfg.
void Engine::set_cfg_screen(std::uint32_t width, std::uint32_t height)
{
    m_saves.cfg.screen_width = width;
    m_saves.cfg.screen_height = height;
}

// ---------------------------------------------------------------- slots

menu::SaveOutcome Engine::write_slot(std::uint8_t slot)
{
    if (!m_store) {
        quelvara_base::log::warn(kSavesLog, "no folder for the saves: slot {} not saved", slot);
        return menu::SaveOutcome::NotWritten;
    }
    auto const name = slot_entry(m_player_number, slot);
    // The record is built from the running game at this moment and handed over packed. A failure
    // comes back as a reason and is both logged and posted as a notice.
    auto const written = m_store->write(name, sv::write_save(save_data()));
    if (written) {
        quelvara_base::log::info(kSavesLog, "saved {}", stored_name(name));
        return menu::SaveOutcome::Written;
    }
    quelvara_base::log::warn(kSavesLog, "ZapFile::Save({}) failed: {}", stored_name(name), written.error().reason);
    // The box names the slot's file and the system's reason, so that a
    // read-only folder is told apart from a full disc.
    bool const told = quelvara_base::post_notice(quelvara_base::FileNotice::not_written(stored_name(name), written.error().reason));
    // Told is returned only when post_notice reports success; otherwise the caller learns just
    // that nothing was written.
    return told ? menu::SaveOutcome::Told : menu::SaveOutcome::NotWritten;
}

namespace {

// What a packed save cut inside its pairs lacks, or none for a save that is
// not cut: whether it lost a whole pair or only the end of one, its pairs
// need bytes past its end.
std::optional<std::string> cut_save_detail(std::span<const std::uint8_t> bytes)
{
    if (sv::zap_overrun(bytes) == 0)
        return std::nullopt;
    // The reader's own message is preferred when it can say how many bytes are lacking. A save
    // that overruns but is read without such a count gets the general sentence below.
    if (auto read = sv::read_save(bytes); !read && read.error().missing != 0)
        return sv::message(read.error());
    return std::string("its pairs end before the record is whole");
}

} // namespace

// Reads, checks and then loads the slot. A slot that cannot be read as a save is set aside,
// whereas one that is valid but cannot be loaded, for example because of its world, stays where it
// is.
std::expected<void, SaveError> Engine::load_slot(std::uint8_t slot)
{
    if (!m_store)
        return std::unexpected(SaveError { .kind = SaveErrorKind::NoFolder });
    auto const name = slot_entry(m_player_number, slot);
    auto bytes = m_store->read(name);
    if (!bytes)
        return std::unexpected(SaveError { .kind = SaveErrorKind::EmptySlot });
    auto read = sv::read_save(*bytes);
    if (!read) {
        quelvara_base::log::warn(kSavesLog, "QvlSaveGame_Load({}) {}", slot, sv::message(read.error()));
        // Kept aside: the slot shows empty, and a save into it does not
        // replace the damaged file.
        auto const cut = cut_save_detail(*bytes);
        // The order of the tests decides: an empty file is Empty whatever the cut test says, then
        // comes Cut, and NotValid is what remains.
        auto const trouble = bytes->empty() ? quelvara_base::Trouble::Empty
            : cut                         ? quelvara_base::Trouble::Cut
                                          : quelvara_base::Trouble::NotValid;
        keep_save_aside(name, trouble, cut ? *cut : sv::message(read.error()));
        return std::unexpected(SaveError { .kind = SaveErrorKind::Invalid, .invalid = read.error() });
    }
    auto const& [data, raw] = *read;
    // Comes before the rewrite below, so a failed load never replaces the file.
    if (auto loaded = load_data(data); !loaded)
        return loaded;
    if (raw) {
        // Written again packed with the time stamp it was saved at, not the
        // time of this load.
        auto again = save_data();
        auto const stamp = data.entry(sv::block::Time);
        std::ranges::copy(stamp, again.entry_mut(sv::block::Time).begin());
        auto const packed = sv::write_save(again);
        // A failed rewrite is only logged. The game is already loaded, so the method still reports
        // success.
        if (auto const written = m_store->write(name, packed))
            quelvara_base::log::info(kSavesLog, "saved {}", stored_name(name));
        else
            quelvara_base::log::warn(kSavesLog, "ZapFile::Save({}) failed: {}", stored_name(name), written.error().reason);
    }
    return {};
}

// Moves a damaged save out of its slot and tells the player, whether or not the move works. When
// it fails, the notice carries no advice and no new name.
void Engine::keep_save_aside(std::string const& entry, quelvara_base::Trouble trouble, std::string const& why)
{
    if (!m_store)
        return;
    auto const shown = stored_name(entry);
    if (auto kept = m_store->keep_aside_named(entry, why)) {
        quelvara_base::post_notice(quelvara_base::FileNotice::save_kept_aside(shown, trouble, *kept, why));
    } else {
        quelvara_base::post_notice(quelvara_base::FileNotice { shown, trouble, why, quelvara_base::Remedy::NoAdvice, {} });
    }
}

// Listing the slots can change the store, as files that are not whole saves are set aside on the
// way. Empty slots are skipped, so each header carries its slot number, and its position in the
// list is no substitute.
std::vector<std::pair<std::uint8_t, sv::SaveHeader>> Engine::slot_headers()
{
    std::vector<std::pair<std::uint8_t, sv::SaveHeader>> out;
    if (!m_store)
        return out;
    for (std::uint8_t slot = 0; slot < menu::kSaveSlots; ++slot) {
        auto const name = slot_entry(m_player_number, slot);
        auto bytes = m_store->read(name);
        if (!bytes) {
            // A slot's name held by what is no readable file (a FIFO, a
            // folder, far too long) is kept aside and told too.
            if (auto const* dir = dynamic_cast<store::DirFiles const*>(m_store.get()))
                if (auto why = dir->unreadable(name))
                    keep_save_aside(name, quelvara_base::trouble_of(*why), std::string(quelvara_base::message(*why)));
            // Nothing to read means an empty slot, or one just set aside. Only a store in a folder
            // can tell the two apart, hence the cast above.
            continue;
        }
        // A save cut inside its pairs still shows its header; it is kept
        // aside here, as the load would, rather than listed.
        auto header = sv::scan_save(*bytes);
        // Tested apart from the header because both can hold at once. Only a save with a readable
        // header and no cut is listed; the three other cases are set aside.
        auto const cut = cut_save_detail(*bytes);
        if (header && cut)
            keep_save_aside(name, quelvara_base::Trouble::Cut, *cut);
        else if (header)
            out.emplace_back(slot, std::move(*header));
        else if (cut)
            keep_save_aside(name, quelvara_base::Trouble::Cut, *cut);
        else
            keep_save_aside(name, bytes->empty() ? quelvara_base::Trouble::Empty : quelvara_base::Trouble::NotValid,
                sv::message(sv::InvalidSave { bytes->size() }));
    }
    return out;
}

void Engine::delete_slot(std::uint8_t slot)
{
    if (m_store)
        m_store->remove(slot_entry(m_player_number, slot));
}

// ---------------------------------------------------------------- the record

SaveData Engine::save_data() const
{
    // Starts from the kept record, so blocks that are not written below, such as the set pieces'
    // blocks taken over by a load, go out as they stand.
    SaveData d = m_saves.record;
    std::memcpy(d.entry_mut(blk::Ogham).data(), m_saves.ogham.data(), m_saves.ogham.size());
    d.set_i32(blk::WebWord, static_cast<std::int32_t>(m_saves.web_word));
    // Without a script the record goes out with only the ogham and the web word brought up to
    // date.
    if (!m_script)
        return d;
    Script const& s = *m_script;
    d.set_wam(quelvara_base::text_bytes(m_world.world_name));
    d.set_i32(sv::block::Chapter, s.key_value(script::key::Chapter));
    // With no world loaded there is no meaningful view, and 0 is stored.
    d.set_i32(sv::block::View, m_world.world_name.empty() ? 0 : static_cast<std::int32_t>(m_world.view));
    // Uses the local clock when one has been supplied and falls back to UTC.
    d.set_time(m_saves.local_time ? m_saves.local_time() : utc_now());
    std::int32_t vignette = 0;
    if (auto v = s.var("VignetteSave"))
        vignette = *v;
    d.set_i32(sv::block::Vignette, vignette);
    // Limited by both the script's list and the block's 300 places. Places beyond a shorter list
    // keep what the record held. The flags follow the same rule with 1024.
    for (std::size_t i = 0; i < std::min(s.vars.size(), kVariables); ++i)
        d.set_i32_at(sv::block::Variables, i, s.vars[i]);
    for (std::size_t i = 0; i < std::min(s.flags.size(), kFlags); ++i)
        d.set_i32_at(sv::block::Flags, i, s.flags[i]);
    for (std::size_t i = 0; i < sv::kBagRecords; ++i) {
        auto rec = d.bag_entry_mut(i);
        std::ranges::fill(rec, kBagFill);
        if (i < s.bag.size()) {
            // The sprite is a single byte at 0, the object starts at 4 and the world at 8.
            // load_data reads the same places.
            rec[0] = s.bag[i].sprite;
            put_i32(rec, 4, s.bag[i].object);
            put_i32(rec, 8, s.bag[i].world);
        }
    }
    // This is the full size of the bag, even beyond the records written above; load_data clamps it
    // to kBagRecords.
    d.set_i32(sv::block::BagCount, static_cast<std::int32_t>(s.bag.size()));
    // The view direction is saved as the two angles of the ray through the centre of the screen. A
    // load hands them to enter_view.
    auto [yaw, pitch] = camera::direction_angles(m_camera.fpu, m_camera.ray(m_camera.cx, m_camera.cy));
    d.set_f32(sv::block::Yaw, yaw);
    d.set_f32(sv::block::Pitch, pitch);
    d.set_i32(blk::MusicTrack, m_audio.track);
    std::ranges::fill(d.entry_mut(blk::Text), 0);
    auto shown = d.entry_mut(sv::block::Shown);
    // Cleared first so that records past the present count do not keep entries from an earlier
    // save.
    std::ranges::fill(shown, 0);
    std::size_t const shown_count = std::min(s.shown.size(), kShownRecords);
    for (std::size_t i = 0; i < shown_count; ++i) {
        // Records lie end to end, so entry 2 starts at byte 24.
        put_i32(shown, i * kRecord, s.shown[i].id);
        put_i32(shown, i * kRecord + 4, s.shown[i].shown ? 1 : 0);
        put_i32(shown, i * kRecord + 8, s.shown[i].kind);
    }
    d.set_i32(sv::block::ShownCount, static_cast<std::int32_t>(s.shown.size()));
    // A hidden cursor is saved as 0, the same as a shown cursor on frame 0.
    d.set_i32(blk::Cursor, m_ui.cursor.shown ? m_ui.cursor.frame : 0);
    d.entry_mut(blk::RodShown)[0] = m_saves.rod.shown ? 1 : 0;
    d.set_i32(blk::RodOne, m_saves.rod.one);
    d.set_i32(blk::RodTwo, m_saves.rod.two);
    std::memcpy(d.entry_mut(blk::Skull).data(), m_saves.skull.data(), m_saves.skull.size());
    d.entry_mut(blk::Dialog)[0] = m_dialogs.dialog ? 1 : 0;
    auto subjects = s.subjects.bytes();
    auto out = d.entry_mut(sv::block::Subjects);
    // Copies no more than the smaller of the two sizes, so neither the script's table nor the
    // block is overrun.
    std::copy_n(subjects.begin(), std::min(subjects.size(), out.size()), out.begin());
    return d;
}

// Brings the set pieces to rest before a load. It works on the record of the running game, so
// load_data has to call it before it copies the saved blocks.
void Engine::puzzles_reset()
{
    // What the load clears of the set pieces' modes in the record is done here.
    for (std::size_t grid = 0; grid < grids::kGrids.size(); ++grid)
        grid_leave(grid);
    with_web([](web::Web& w, web::WebHost& host) { w.reset(host); });
    // Modes 1, 2 and 3 are all turned to 0 in this method, and any other value stays.
    if (m_saves.record.i32(blk::Mode) == 2)
        m_saves.record.set_i32(blk::Mode, 0);
    m_ui.cursor.shown = false;
    if (m_script) {
        m_script->hand_drawn = false;
        m_script->hand_slot = 0;
    }
    if (m_saves.record.i32(blk::Mode) == 1)
        m_saves.record.set_i32(blk::Mode, 0);
    if (m_saves.record.i32(blk::Mode) == 3)
        m_saves.record.set_i32(blk::Mode, 0);
    octopus_quit();
}

// Works in three steps: checks that leave the game alone, then the change up to the chapter's
// script, which is undone on failure, then the entry into the view. From there on errors are
// logged or returned, but nothing is put back.
std::expected<void, SaveError> Engine::load_data(SaveData const& data)
{
    if (!m_script)
        return std::unexpected(SaveError { .kind = SaveErrorKind::NoScript });
    auto const header = data.header();
    // The converted name is for the log only. The script and the errors get the bytes as they were
    // saved.
    std::string const name = latin1_to_utf8(header.wam);
    if (!is_ported_world(header.wam)) {
        quelvara_base::log::warn(kSavesLog, "load: {} is in a world not ported yet", name);
        return std::unexpected(SaveError { .kind = SaveErrorKind::World, .text = header.wam });
    }
    std::int32_t const chapter = header.chapter;
    auto chapter_failed = [&] {
        quelvara_base::log::error(kSavesLog, "load: scenar\\chapi{:03}.con cannot be loaded", chapter);
        return std::unexpected(SaveError { .kind = SaveErrorKind::Chapter, .chapter = chapter });
    };
    // Everything the load needs is checked before the game changes: the
    // chapter's script and the world's file.
    if (chapter < 0 || chapter > 255)
        return chapter_failed();
    // The range test above makes this cast exact; without it chapter 256 would be read as chapter
    // 0.
    auto chapter_bytes = m_host->read_chapter(static_cast<std::uint8_t>(chapter));
    if (!chapter_bytes || chapter_bytes->size() > script::kMaxChapter)
        return chapter_failed();
    std::string const world = quelvara_base::ascii_lowercase(header.wam);
    // Loaded here only to learn whether it can be; the result is dropped and the world is loaded
    // for the game further down.
    if (auto w = load_wam(m_files, world); !w) {
        quelvara_base::log::error(kSavesLog, "load: {}", message(w.error()));
        return std::unexpected(SaveError { .kind = SaveErrorKind::World, .text = header.wam });
    }
    // What a failure further on puts back.
    Script const script_before = *m_script;
    // These copies have to be taken before puzzles_reset, which already changes the record and the
    // cursor. State that is newly changed before the chapter loads needs a copy here too if a
    // failure is to undo it.
    SaveState const saves_before = m_saves;
    InterfaceState const ui_before = m_ui;
    ScriptCopies const copies_before = m_copies;

    // Has to come before the copying below. Block 26, the mode, is among the copied blocks, and a
    // reset afterwards would clear a saved mode of 1, 2 or 3.
    puzzles_reset();
    for (auto n : blk::kSetPieces)
        std::ranges::copy(data.entry(n), m_saves.record.entry_mut(n).begin());
    m_saves.web_word = static_cast<std::uint32_t>(data.i32(blk::WebWord));
    std::memcpy(m_saves.skull.data(), data.entry(blk::Skull).data(), m_saves.skull.size());
    std::memcpy(m_saves.ogham.data(), data.entry(blk::Ogham).data(), m_saves.ogham.size());

    Script& s = *m_script;
    s.set_key(script::key::Chapter, chapter);
    s.saved_chapter = chapter;
    for (std::size_t i = 0; i < std::min(s.vars.size(), kVariables); ++i)
        s.vars[i] = data.i32_at(sv::block::Variables, i);
    for (std::size_t i = 0; i < std::min(s.flags.size(), kFlags); ++i)
        s.flags[i] = data.i32_at(sv::block::Flags, i);
    // The stored count is not taken at its word: -1 becomes 0, and anything above kBagRecords is
    // cut to it, which keeps the loop inside the block.
    auto const bag_count = static_cast<std::size_t>(std::clamp<std::int32_t>(data.i32(sv::block::BagCount), 0, sv::kBagRecords));
    s.bag.clear();
    for (std::size_t i = 0; i < bag_count; ++i) {
        auto rec = data.bag_entry(i);
        // The entry takes object, world and sprite in that order, while the record stores the
        // sprite first.
        s.bag.push_back(script::BagEntry { get_i32(rec, 4), get_i32(rec, 8), rec[0] });
    }
    auto const shown_count = static_cast<std::size_t>(std::clamp<std::int32_t>(data.i32(sv::block::ShownCount), 0, kShownRecords));
    auto shown = data.entry(sv::block::Shown);
    s.shown.clear();
    // The kind at byte 8 is passed before the flag at byte 4, and any flag other than zero becomes
    // 1.
    for (std::size_t i = 0; i < shown_count; ++i)
        s.shown.push_back(script::Shown { get_i32(shown, i * kRecord), get_i32(shown, i * kRecord + 8),
            static_cast<std::uint8_t>(get_i32(shown, i * kRecord + 4) != 0 ? 1 : 0) });
    auto subjects = s.subjects.bytes();
    // Cleared first so that nothing of the running game is left if the stored block is the shorter
    // one.
    std::ranges::fill(subjects, 0);
    auto stored = data.entry(sv::block::Subjects);
    std::copy_n(stored.begin(), std::min(stored.size(), subjects.size()), subjects.begin());
    s.suspended = false;
    s.restart_init = false;
    s.q3_state.queue.clear();
    // Rebuilt from the loaded bag, since the old list belongs to the game being left.
    m_ui.taken_objects.clear();
    for (auto const& entry : s.bag)
        m_ui.taken_objects.push_back(entry.object);

    // Loads the chapter on top of the restored variables. The current view is forgotten before the
    // world is set, so the view of the game being left does not carry over.
    auto loaded = with_script([&](Script& sc, script::host::Host& host) {
        sc.set_key(script::key::Chapter, chapter);
        sc.saved_chapter = chapter;
        bool const ok = sc.load_chapter(host, static_cast<std::uint8_t>(chapter));
        if (ok) {
            sc.current_view.reset();
            sc.set_monde(host, sc.key_value(script::key::Monde), false);
        }
        return ok;
    });
    // Two failures meet here: the script could not be run at all, or it ran and the chapter did
    // not load. Both put the four copies back.
    if (!loaded || !*loaded) {
        *m_script = script_before;
        m_saves = saves_before;
        m_ui = ui_before;
        m_copies = copies_before;
        return chapter_failed();
    }

    float const yaw = data.f32(sv::block::Yaw);
    float const pitch = data.f32(sv::block::Pitch);
    // A game saved inside the spider web resumes at the web's entrance.
    std::int32_t resume_at = header.view;
    // load_hook may name another view to resume at. When it gives none, or does not run, the saved
    // view stands.
    with_web([&](web::Web& w, web::WebHost& host) { resume_at = w.load_hook(host, header.view).value_or(header.view); });
    auto const view = static_cast<std::uint32_t>(resume_at);
    // A turn, an arrival, a link or a click still waiting belongs to the place being left and must
    // not act in the loaded view.
    m_move.turn.reset();
    m_move.pending_arrival.reset();
    m_move.pending_link.reset();
    m_move.move_ready = false;
    m_input.click_pending = false;
    with_script([&](Script& sc, script::host::Host& host) {
        sc.click_pending = false;
        sc.wam_name = header.wam;
        host.load_wam(world);
        // The last view is taken from current_view, so this line has to come before current_view
        // is overwritten. It gives 0 when no view is set.
        sc.set_key(script::key::LastVue, sc.current_view.value_or(0));
        sc.current_view = resume_at;
        sc.set_key(script::key::Vue, resume_at);
    });
    m_copies.lastvue = 0;
    // A view that cannot be entered is logged and the load goes on.
    if (auto entered = enter_view(view, yaw, pitch); !entered)
        quelvara_base::log::error(kSavesLog, "load: {}", message(entered.error()));
    if (m_script) {
        // Read back after enter_view, so that the engine's copies match whatever the script's keys
        // hold by then.
        m_copies.vue = m_script->key_value(script::key::Vue);
        m_copies.lastvue = m_script->key_value(script::key::LastVue);
        m_copies.arriveevue = m_script->key_value(script::key::ArriveeVue);
        m_copies.cliczone = m_script->key_value(script::key::ClicZone);
        m_copies.clicobjet = m_script->key_value(script::key::ClicObjet);
        m_copies.clicperso = m_script->key_value(script::key::ClicPerso);
        m_copies.objetenmain = m_script->key_value(script::key::ObjetEnMain);
    }
    // The music of the loaded game starts again at a random mark of its track.
    if (std::int32_t const track = data.i32(blk::MusicTrack); track != 0)
        (void)play_music(track, -1, 0);
    // Only the frame is restored; puzzles_reset has already hidden the cursor, and nothing here
    // shows it again.
    std::int32_t const cursor = data.i32(blk::Cursor);
    // The cursor's frame needs the interface bank that holds the cursors.
    if (m_interface_bank)
        m_ui.cursor.frame = cursor;
    else
        quelvara_base::log::warn(kSavesLog, "QvlSpr_set_curseur_num({}), mais mouse_SprBank=NULL!", cursor);
    // Built aside and moved in whole, so the rod of the game being left is replaced completely.
    // The sprite bank is loaded only for a rod that is shown.
    RodState rod;
    rod.shown = data.entry(blk::RodShown)[0] != 0;
    rod.one = data.i32(blk::RodOne);
    rod.two = data.i32(blk::RodTwo);
    if (rod.shown)
        rod.bank = load_bank("baton.spr");
    m_saves.rod = std::move(rod);
    if (std::ranges::find(kRewalkChapters, chapter) != kRewalkChapters.end())
        with_script([](Script& sc, script::host::Host& host) { sc.init_walk_once(host); });
    quelvara_base::log::info(kSavesLog, "Loaded game: wam={}, chapitre={}, vue={}", name, chapter, header.view);
    // An error raised by the scripts during the steps above is reported to the caller, but the
    // loaded game stays in place and is not rolled back.
    if (m_script && m_script->error) {
        SaveError error { .kind = SaveErrorKind::ScriptFatal, .text = *m_script->error };
        quelvara_base::log::error(kSavesLog, "load: {}", message(error));
        return std::unexpected(error);
    }
    return {};
}

} // namespace quelvara2_engine::engine
