// The game object's saves: collecting the pieces of a save, writing it to
// the backup folder, the autosave when a game is left, and reading a save
// back into a running game.
#include "quelvara4_engine/game/game.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <cmath>
#include <limits>

namespace quelvara4_engine::game {

namespace {

constexpr std::string_view kGameSavesLog = "quelvara4_engine::game_saves";

// Where saves go when the game names no backup folder, under the host's own
// folder ("quelvara4" in the data folder).
constexpr std::string_view kFallbackSaves = "saves";

// A boot value as text when it is a text.
std::optional<std::string> boot_text(std::optional<quelvara4_script::engine::BootValue> const& value)
{
    if (!value || value->kind != quelvara4_script::engine::BootValue::Kind::Text)
        return std::nullopt;
    auto const& bytes = value->text;
    return quelvara4_data::xml::cp1252(std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

// "Some(\"text\")" or "None".
std::string debug_form(std::optional<std::string> const& text)
{
    return text ? fmt::format("Some(\"{}\")", *text) : std::string("None");
}

// An attribute's text back in the save's code page.
std::optional<std::string> attr_bytes(quelvara4_data::xml::Element const& element, std::string_view name)
{
    auto value = element.attr(name);
    if (!value)
        return std::nullopt;
    auto bytes = quelvara4_data::xml::to_cp1252(*value);
    return std::string(bytes.begin(), bytes.end());
}

quelvara4_data::xml::Element const* first_named(std::vector<quelvara4_data::xml::Element> const& elements, std::string_view name)
{
    for (auto const& element : elements)
        if (element.name == name)
            return &element;
    return nullptr;
}

// A save's text as a warning shows it.
std::string shown(std::string_view text) { return quelvara_base::shown_bytes(text); }

// A number of a save, read as the original reads it; none, with a warning
// naming the field ("yaw", "pitch", "played time"), when it is missing, not
// a number or not finite.
std::optional<double> save_number(std::optional<std::string_view> text, std::string_view field)
{
    if (!text) {
        quelvara_base::log::warn(kGameSavesLog, "save: {} is missing; 0 is used", field);
        return std::nullopt;
    }
    auto scanned = saves::scan_double(*text);
    if (!scanned || std::isnan(*scanned)) {
        quelvara_base::log::warn(kGameSavesLog, "save: {} \"{}\" is not a number; 0 is used", field, shown(*text));
        return std::nullopt;
    }
    if (!std::isfinite(*scanned)) {
        quelvara_base::log::warn(kGameSavesLog, "save: {} \"{}\" is not finite; 0 is used", field, shown(*text));
        return std::nullopt;
    }
    return scanned;
}

// An orientation value: 0, with a warning, when missing, not a number or
// beyond a full turn (checked before the narrowing, which is undefined for
// a double beyond the float range).
float orientation_value(quelvara4_data::xml::Element const& element, std::string_view name, std::string_view field)
{
    auto value = save_number(element.attr(name), field);
    if (!value)
        return 0.0f;
    if (std::fabs(*value) > 360.0) {
        quelvara_base::log::warn(kGameSavesLog, "save: {} \"{}\" is beyond a full turn; 0 is used", field,
            shown(element.attr(name).value_or(std::string_view {})));
        return 0.0f;
    }
    return static_cast<float>(*value);
}

// What a save is given for a value of the running game: a value that is not
// finite would be written as "nan" or "inf", which no load reads back, so 0
// is written instead, with a warning.
template<class T>
T written(T value, std::string_view field)
{
    if (std::isfinite(value))
        return value;
    quelvara_base::log::warn(kGameSavesLog, "save: the game's {} is not finite; 0 is written", field);
    return T(0);
}

} // namespace

void Game::configure_saves(quelvara4_script::runtime::BootVars const& boot, std::optional<std::filesystem::path> const& home)
{
    if (boot.first_warp_path && boot.first_warp_path->kind == quelvara4_script::engine::BootValue::Kind::Text)
        m_first_warp = boot.first_warp_path->text;
    auto const templ = boot_text(boot.backup_path_template);
    auto const name = boot_text(boot.application_title);
    if (!home) {
        m_backup = saves::BackupFolder::in_memory();
        return;
    }
    if (!templ || !name) {
        // Saves kept only in memory would vanish with the window: they go
        // to a folder of our own under the host's folder instead.
        auto folder = *home / std::filesystem::path(kFallbackSaves);
        quelvara_base::log::warn(kGameSavesLog, "no backup folder (template {}, name {}): saves in {}", debug_form(templ),
            debug_form(name), folder.string());
        m_backup = saves::BackupFolder::on_disk(std::move(folder));
        return;
    }
    auto folder = saves::backup_folder_in(*home, *templ, *name);
    quelvara_base::log::info(kGameSavesLog, "saves in {}", folder.string());
    m_backup = saves::BackupFolder::on_disk(std::move(folder));
}

savexml::SaveParts Game::save_parts()
{
    gui();
    savexml::SaveParts parts;
    parts.inventory = m_inventory.to_xml();
    parts.documents = m_documents.to_xml();
    parts.diary = m_diary.to_xml();
    parts.puzzle_timer = m_puzzle_timer.to_xml();
    parts.warp = m_scene_name;
    if (auto const* music = m_sounds.stream(sound::Kind::Music))
        parts.music = music->name;
    parts.yaw = written(m_view.yaw, "yaw");
    parts.pitch = written(m_view.pitch, "pitch");
    // Microsecond steps, halves away from zero.
    auto const micros = quelvara_base::to_i64(std::round((now() - m_play_start) * 1000.0));
    parts.played_time = written(m_played_before + double(micros) / 1000000.0, "played time");
    return parts;
}

bool Game::save_to(std::string_view name, std::vector<quelvara4_script::engine::SavedGlobal> const& globals)
{
    return save(name, globals, false);
}

bool Game::save(std::string_view name, std::vector<quelvara4_script::engine::SavedGlobal> const& globals, bool later)
{
    if (m_scene_name.empty()) {
        quelvara_base::log::info(kGameSavesLog, "SaveGame({}): no node yet, nothing written", name);
        return false;
    }
    auto const text = savexml::save_text(save_parts(), globals);
    auto bytes = saves::to_disk(text);
    bool const written = later ? m_backup.write_later(name, std::move(bytes)) : m_backup.write(name, std::string_view(bytes));
    quelvara_base::log::info(kGameSavesLog, "SaveGame({}): {} bytes, {} globals{}", name, text.size(), globals.size(),
        written ? "" : ", not written");
    return written;
}

void Game::leave(quelvara4_script::runtime::Script* script)
{
    if (script && !m_scene_name.empty()) {
        auto globals = script->globals();
        if (globals)
            save_to(quelvara4_script::runtime::kAutosave, *globals);
        else
            quelvara_base::log::warn(kGameSavesLog, "autosave: {}", globals.error().display());
    }
    leave_game();
}

std::string Game::start_loaded_game()
{
    enter_game();
    return m_first_warp;
}

void Game::unloadable_save(std::string_view name, std::string const& reason, quelvara_base::Trouble trouble)
{
    // Kept aside, so that the save the game goes on to write does not
    // replace it; the game goes back to its main menu, where the player is
    // told.
    auto kept = m_backup.keep_aside(std::string(saves::kBackupPrefix) + std::string(name), reason);
    m_unloadable_save = UnloadableSave { std::string(name), reason, std::move(kept), trouble };
    if (m_end_to_menu)
        m_to_main_menu = true;
}

quelvara4_script::engine::SaveOpening Game::open_save(std::string_view name)
{
    using quelvara4_script::engine::SaveOpening;
    std::string const path = std::string(saves::kBackupPrefix) + std::string(name);
    auto bytes = m_backup.read_entry(path);
    if (!bytes && bytes.error() == quelvara_base::OpenError::NotFound)
        return SaveOpening { SaveOpening::Kind::Missing, {} };
    // A save that cannot be read is kept aside, so that the save the game
    // goes on to write does not replace it without a word.
    auto const unreadable = [&](std::string const& reason, quelvara_base::Trouble trouble) {
        quelvara_base::log::warn(kGameSavesLog, "Failed to load file \"{}\" ({})", path, reason);
        unloadable_save(name, reason, trouble);
        return SaveOpening { SaveOpening::Kind::Unreadable, {} };
    };
    if (!bytes)
        return unreadable(std::string(quelvara_base::message(bytes.error())), quelvara_base::trouble_of(bytes.error()));
    auto elements = quelvara4_data::xml::parse(std::span(reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size()));
    if (!elements)
        return unreadable(quelvara4_data::xml::to_string(elements.error()), quelvara_base::Trouble::NotValid);
    // An empty file or another program's XML would start a new game at the
    // first warp without a word, and the next save would replace it.
    if (auto const reason = saves::not_a_save(bytes->size(), *elements))
        return unreadable(*reason, bytes->empty() ? quelvara_base::Trouble::Empty : quelvara_base::Trouble::NotValid);
    SaveOpening opening { SaveOpening::Kind::Globals, saves::globals(*elements) };
    m_pending_save = std::move(*elements);
    return opening;
}

bool Game::enterable(std::string_view warp) const
{
    auto path = quelvara4_data::files::WarpPath::parse(quelvara4_script::runtime::normalise_path(warp));
    return path && m_files.exists(path->xml());
}

std::string Game::restore_save()
{
    std::vector<quelvara4_data::xml::Element> elements;
    if (m_pending_save) {
        elements = std::move(*m_pending_save);
        m_pending_save.reset();
    }
    gui();
    if (auto const* e = first_named(elements, "Inventory"))
        m_inventory.load_xml(*e);
    if (auto const* e = first_named(elements, "DocumentsBrowser"))
        m_documents.load_xml(*e);
    if (auto const* e = first_named(elements, "Diary"))
        m_diary.replace(documents::Diary::load_xml(*e));
    if (auto const* e = first_named(elements, "PuzzleTimer"))
        m_puzzle_timer.load_xml(*e);
    std::string warp;
    if (auto const* e = first_named(elements, "WarpName"))
        warp = attr_bytes(*e, "name").value_or(std::string {});
    // A save whose warp cannot be entered would leave the player on a black
    // screen with no way out, and every later save would keep that warp: the
    // game goes on at its first warp instead, when that one can be entered.
    if (!enterable(warp) && enterable(m_first_warp)) {
        quelvara_base::log::warn(kGameSavesLog, "save: warp \"{}\" cannot be entered; the game goes on at its first warp \"{}\"", warp,
            m_first_warp);
        warp = m_first_warp;
    }
    if (auto const* e = first_named(elements, "Orientation")) {
        m_view.yaw_room_up = std::numeric_limits<float>::max();
        m_view.yaw_room_down = std::numeric_limits<float>::max();
        m_view.pitch_room_up = 45.0f - m_view.pitch;
        m_view.pitch_room_down = m_view.pitch + 55.0f;
        float const x = orientation_value(*e, "x", "yaw");
        m_view.turn(double(m_view.yaw) - double(x), 0.0);
        float const y = orientation_value(*e, "y", "pitch");
        m_view.turn(0.0, double(y) - double(m_view.pitch));
    }
    if (auto const* e = first_named(elements, "Music"))
        if (auto path = attr_bytes(*e, "path"))
            m_sounds.play_music(m_files, *path);
    if (auto const* e = first_named(elements, "PlayedTime")) {
        // A hostile save's infinite or negative time would stick to every
        // later save; such a value is not taken.
        if (auto seconds = save_number(e->attr("value"), "played time")) {
            if (*seconds >= 0)
                m_played_before = *seconds;
            else
                quelvara_base::log::warn(kGameSavesLog, "save: played time \"{}\" is negative; 0 is used",
                    shown(e->attr("value").value_or(std::string_view {})));
        }
    }
    return warp;
}

} // namespace quelvara4_engine::game
