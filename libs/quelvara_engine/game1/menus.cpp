// Game 1's own menus: menu input, pictures and presenting, the confirmation
// box, and the in-game menu with its load list, options and sound settings.
#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/inventory_bar.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_codecs/apc.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>

namespace quelvara_engine::ui {

// Takes about half of every pixel away in one subtraction. The mask drops shifted bits that would
// otherwise run from one colour field into the next: 0xFFFF loses 0x7BCF and becomes 0x8430, and 0
// stays 0. What is subtracted is at most half the pixel, so the result cannot wrap.
void dim_picture(Picture& picture)
{
    for (auto& p : picture)
        p = static_cast<std::uint16_t>(p - ((p >> 1) & 0x7BCF));
}

// Rebuilds the items and records from the text. hit() tests the records left by the latest walk,
// so a frame walks once before its hit test and again to give the items their highlight.
void Menu::walk(MenuRecordTable* table, std::optional<std::size_t> selected, std::int32_t toggle1, std::int32_t toggle2)
{
    walk_menu_text_in(m_text, m_number, selected, toggle1, toggle2, m_rules, m_items, m_records,
        uses_table(table) ? table : nullptr);
}

// Gives the index of the first record around the point, so with overlapping records the lower
// index wins. Menu code compares this index with its record constants.
std::optional<std::size_t> Menu::hit(std::int32_t x, std::int32_t y) const
{
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        MenuRect r = unpack_menu_record(m_records[i]);
        // The edges are outside on all four sides: x 100 with width 10 matches 101 to 109. A
        // record of width or height 0 or 1 can therefore not be hit.
        if (r.x < x && x < r.x + r.width && r.y < y && y < r.y + r.height)
            return i;
    }
    return std::nullopt;
}

// Reads from the lasting table when this menu uses it, otherwise from the menu's own list, where
// an index past the end gives 0, which is an empty record.
std::uint64_t Menu::stored_record(MenuRecordTable const* table, std::size_t index) const
{
    if (uses_table(table))
        return table->record(m_number, index);
    return index < m_records.size() ? m_records[index] : 0;
}

// Writes to the place stored_record reads from, so a read, change and write back through the two
// stays consistent with or without the lasting table.
void Menu::set_stored_record(MenuRecordTable* table, std::size_t index, std::uint64_t record)
{
    if (uses_table(table)) {
        table->set_record(m_number, index, record);
        // The copy from the last walk is changed too, so that hit() agrees with the table before
        // the next walk. This branch does not lengthen the list.
        if (index < m_records.size())
            m_records[index] = record;
        return;
    }
    if (index >= m_records.size()) {
        // The own list grows on demand and the gap is filled with zero records, but it keeps to
        // the limit of a walk: index 254 is the last one stored and 255 is dropped.
        if (index >= kMaxWalkRecords)
            return;
        m_records.resize(index + 1, 0);
    }
    m_records[index] = record;
}

} // namespace quelvara_engine::ui

namespace quelvara_engine::engine {

namespace {

constexpr char kMenusLog[] = "quelvara_engine::engine";
constexpr std::int32_t kArrowSprite = 6;

// Records of the main menu, the options and the sound menu.
constexpr std::size_t kMainLoad = 0;
constexpr std::size_t kMainOptions = 1;
constexpr std::size_t kMainQuit = 2;
constexpr std::size_t kSureYes = 3;
constexpr std::size_t kSureNo = 4;
// The load list's knob has two records: this one is where a press starts a drag, and
// kLoadKnobPicture is the one that is moved to shift the picture.
constexpr std::size_t kLoadKnob = 1;
constexpr std::size_t kLoadKnobPicture = 4;
constexpr std::size_t kLoadReset = 5;
constexpr std::size_t kLoadPick = 6;
constexpr std::size_t kLoadCancel = 7;
// Slider k is record 1 + k and its knob is record 5 + k, for k from 0 to 3, so the two runs must
// keep the same order.
constexpr std::size_t kSoundFirstSlider = 1;
constexpr std::size_t kSoundFirstKnob = 5;
constexpr std::size_t kSoundTestLeft = 14;
constexpr std::size_t kSoundTestRight = 15;
constexpr std::size_t kSoundApply = 16;
constexpr std::size_t kSoundLeave = 17;

// NTFS lists a folder by its upper-cased names; equal names keep their order.
std::vector<std::string> ntfs_listing_order(std::vector<std::string> names)
{
    auto upper = [](std::string s) {
        // std::toupper is undefined for negative values other than EOF, so a char above 127 has to
        // pass through unsigned char first.
        for (auto& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::stable_sort(names.begin(), names.end(), [&](std::string const& a, std::string const& b) { return upper(a) < upper(b); });
    return names;
}

bool ends_with_no_case(std::string_view s, std::string_view tail)
{
    // Must come before the loop, because s.size() - tail.size() would wrap around for a text
    // shorter than the tail.
    if (s.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- assets and pictures

Task<void> Engine::load_ui_assets()
{
    auto const& build = m_game->build();
    // The files are read here, in the step; their parsing, which writes a
    // megabyte of fresh memory, is left to the thread ahead when the engine
    // has one, and taken at the first use of the interface.
    // Each bank with the name the notice gives it.
    struct File {
        std::string name;
        std::optional<ByteVec> bytes;
    };
    struct Files {
        File big_font, big_font_lit, small_font, small_font_lit, menu_pictures, object_icons, guests, build_menu,
            build_menu_lit, episodes, episodes_lit;
        std::optional<ByteVec> bar;
    };
    // Shared ownership, because the parse job may run on the other thread after this coroutine and
    // its locals are gone.
    auto files = std::make_shared<Files>();
    auto bank = [this](std::string name) -> Task<File> {
        // Builds without a given bank have an empty name for it. The File without bytes that comes
        // back turns into an empty bank when parsed, with no notice.
        if (name.empty())
            co_return File {};
        std::string path = "SPRITE\\2D\\" + name;
        std::optional<ByteVec> bytes = co_await read(path);
        co_return File { std::move(path), std::move(bytes) };
    };
    bool const own_banks = !build.menu_banks[0].empty();
    // With a menu bank of its own the build reads neither big font, and both big-font banks stay
    // empty.
    if (!own_banks) {
        files->big_font = co_await bank("FONTMAX.SPR");
        files->big_font_lit = co_await bank("FONTMAX2.SPR");
    }
    files->small_font = co_await bank("FONTMIN.SPR");
    files->small_font_lit = co_await bank("FONTMIN2.SPR");
    files->menu_pictures = co_await bank("SPRMENU.SPR");
    files->object_icons = co_await bank("OBJETS1.SPR");
    files->guests = co_await bank("SUIVEUR.SPR");
    files->build_menu = co_await bank(build.menu_banks[0]);
    files->build_menu_lit = co_await bank(build.menu_banks[1]);
    files->episodes = co_await bank(build.episode_banks[0]);
    files->episodes_lit = co_await bank(build.episode_banks[1]);
    std::optional<std::string> small_font_place;
    // The place is the path and the disc number joined by '@', so on disc 2 it ends in
    // "FONTMIN.SPR@2". It stays unset when the archives lack the file.
    if (m_game->contains("SPRITE\\2D\\FONTMIN.SPR"))
        small_font_place = "SPRITE\\2D\\FONTMIN.SPR@" + std::to_string(m_world.current_disc);
    files->bar = co_await read("SPRITE\\2D\\OBJETS0.SPR");
    // With the file notices fixed, a bank that was read but is emptied, cut
    // short or no bank is told; the notices are posted from whichever
    // thread parses, the list taking them under its lock.
    bool const tell = m_sys->enhancements.fix(BugFix::FileNotices);
    // Everything is captured by value, and the small-font widths are worked out here on the
    // calling thread, so the job does not reach into the engine. It clears the shared file bytes
    // when done, which means it can give filled banks on one call and no more.
    auto parse = [files, small_font_place, small_widths = ui::FontMinAdvances::of_build(build), tell]() -> std::shared_ptr<const ui::UiAssets> {
        auto parse_bank = [tell](File const& file) -> ui::SpriteBank {
            if (!file.bytes)
                return {};
            std::optional<ui::FileTrouble> trouble;
            ui::SpriteBank bank = ui::read_bank(*file.bytes, 640, 480, trouble);
            // The bank is returned in either case: trouble decides on the notice, and a bank that
            // was cut short is still used.
            if (trouble && tell)
                quelvara_base::post_notice(quelvara_base::FileNotice::game_file(quelvara_base::ascii_lowercase(file.name),
                    trouble->trouble, std::move(trouble->detail)));
            return bank;
        };
        auto assets = std::make_shared<ui::UiAssets>();
        assets->big_font = parse_bank(files->big_font);
        assets->big_font_lit = parse_bank(files->big_font_lit);
        assets->small_font = parse_bank(files->small_font);
        assets->small_font_lit = parse_bank(files->small_font_lit);
        assets->menu_pictures = parse_bank(files->menu_pictures);
        assets->object_icons = parse_bank(files->object_icons);
        assets->guests = parse_bank(files->guests);
        assets->build_menu = parse_bank(files->build_menu);
        assets->build_menu_lit = parse_bank(files->build_menu_lit);
        assets->episodes = parse_bank(files->episodes);
        assets->episodes_lit = parse_bank(files->episodes_lit);
        assets->small_font_place = small_font_place;
        if (files->bar) {
            // A missing, unreadable or empty file leaves bar_background unset, so its users have
            // to test it.
            if (auto read = quelvara_data::sprite::read_spr_file(*files->bar, 1024, 256); read && !read->empty())
                assets->bar_background = (*read)[0];
        }
        assets->small_widths = small_widths;
        *files = {};
        return assets;
    };
    // What was read ahead and not asked for is not kept.
    m_read_ahead.clear();
    // With a running thread the job is queued and shared_ui_assets() collects it later. Without
    // one the parsing happens here, and the banks are in place when this step ends.
    if (m_ahead && m_ahead->started()) {
        m_ui_assets_ahead = m_ahead->add<std::shared_ptr<const ui::UiAssets>>(std::move(parse));
    } else {
        // Drops a job left from an earlier load, so that its older banks cannot replace the ones
        // adopted next.
        m_ui_assets_ahead.reset();
        adopt_ui_assets(parse());
    }
}

// Lists the cursor bank and then the files load_ui_assets() reads, in the same order and under the
// same test for the build's own menu bank. A change to one of the two lists belongs in the other
// as well.
std::vector<std::string> Engine::first_step_files(BuildFacts const& build)
{
    std::vector<std::string> names { "SPRITE\\2D\\CURSEURS.SPR" };
    auto bank = [&](std::string const& name) {
        if (!name.empty())
            names.push_back("SPRITE\\2D\\" + name);
    };
    if (build.menu_banks[0].empty()) {
        bank("FONTMAX.SPR");
        bank("FONTMAX2.SPR");
    }
    for (char const* name : { "FONTMIN.SPR", "FONTMIN2.SPR", "SPRMENU.SPR", "OBJETS1.SPR", "SUIVEUR.SPR" })
        bank(name);
    bank(build.menu_banks[0]);
    bank(build.menu_banks[1]);
    bank(build.episode_banks[0]);
    bank(build.episode_banks[1]);
    names.push_back("SPRITE\\2D\\OBJETS0.SPR");
    return names;
}

// Gives an empty name both when no list is loaded and when the list lacks the chapter's line. Only
// the second case is told.
std::string Engine::episode_name(std::size_t chapter)
{
    if (!m_ui.episode_list || m_ui.episode_list->empty())
        return {};
    auto line = saves::epi_episode_line(*m_ui.episode_list, chapter);
    if (!line)
        tell_list_lacks("SPRLIST\\EPI.TXT", fmt::format("line {}", chapter), fmt::format("the load list shows no name for chapter {}", chapter));
    return line.value_or(std::string());
}

ui::UiAssets const& Engine::ui_assets() { return *shared_ui_assets(); }

// Collects a queued parse at the first use and afterwards returns the stored pointer. The returned
// reference is to the member itself, so a later adoption changes what it shows; a caller that
// needs the same banks for longer must copy the pointer.
std::shared_ptr<const ui::UiAssets> const& Engine::shared_ui_assets()
{
    // The exchange empties the member before the result is taken, so one job is taken once and
    // later calls go straight to the stored banks.
    if (auto job = std::exchange(m_ui_assets_ahead, nullptr))
        adopt_ui_assets(job->take());
    return m_ui.ui_assets;
}

void Engine::adopt_ui_assets(std::shared_ptr<const ui::UiAssets> assets)
{
    m_ui_assets_ahead.reset();
    // The counts are read before the pointer is moved into m_ui, since assets is empty after the
    // move. The pointer must not be null here.
    quelvara_base::log::info(kMenusLog, "interface: {} big letters, {} small letters, {} menu pictures", assets->big_font.size(),
        assets->small_font.size(), assets->menu_pictures.size());
    m_ui.ui_assets = std::move(assets);
}

// Gives a full frame of pixels in every case: black when the file is missing or cannot be read,
// and black around a picture smaller than the frame.
Task<ui::Picture> Engine::load_picture(std::string name)
{
    ui::Picture picture(sys::kFramePixels, 0);
    auto bytes = co_await read("IMAGES\\" + name);
    if (!bytes)
        co_return picture;
    auto tga = quelvara_data::sprite::read_tga15(*bytes);
    if (!tga) {
        quelvara_base::log::warn(kMenusLog, "IMAGES\\{}: {}", name, quelvara_data::sprite::message(tga.error()));
        co_return picture;
    }
    std::size_t rows = std::min<std::size_t>(tga->height, sys::kHeight);
    std::size_t cols = std::min<std::size_t>(tga->width, sys::kWidth);
    // Copied row by row because the two widths may differ. For an 800 pixel wide picture, row 1
    // starts at source pixel 800 but at frame pixel 640, and the 160 pixels on the right are left
    // out.
    for (std::size_t r = 0; r < rows; ++r)
        std::copy_n(tga->pixels.begin() + static_cast<std::ptrdiff_t>(r * tga->width), cols,
            picture.begin() + static_cast<std::ptrdiff_t>(r * sys::kWidth));
    co_return picture;
}

Task<std::optional<ui::Menu>> Engine::load_menu(std::string name)
{
    auto text = co_await read("SPRLIST\\" + name);
    if (!text) {
        quelvara_base::log::warn(kMenusLog, "menu {}: missing", name);
        co_return std::nullopt;
    }
    // Sent once the text has been read, so a missing menu causes no event.
    emit(event::Menu { name });
    // A name outside the numbered list gets 15 and is still a usable menu.
    auto number = ui::menu_number(name).value_or(ui::kUnnumberedMenu);
    co_return ui::Menu(std::move(*text), number, ui::MenuRules::of_build(m_game->build(), m_sys->enhancements));
}

ui::Picture Engine::dimmed_view()
{
    ui::Picture copy;
    if (m_place_view.loaded()) {
        // When the view was already drawn during this frame, the finished frame is reused and the
        // menu cursor is drawn into the copy. Otherwise the view is rendered now.
        if (m_navigation.last_view_frame == m_sys->frame_count) {
            copy = m_sys->frame;
            if (m_ui.menu_state.menu_cursor_present)
                ui::draw_bank_sprite(copy, m_ui.cursor_sprites, m_ui.menu_state.menu_cursor_sprite, m_ui.menu_state.menu_cursor_at.first,
                    m_ui.menu_state.menu_cursor_at.second);
        } else {
            render_view();
            copy = m_sys->frame;
        }
    } else {
        copy.assign(sys::kFramePixels, 0);
    }
    // Whatever size the frame had, the result has exactly kFramePixels. present() skips a picture
    // whose size differs from the frame's.
    copy.resize(sys::kFramePixels, 0);
    ui::dim_picture(copy);
    return copy;
}

Task<void> Engine::present(ui::Picture const& picture, bool with_pointer)
{
    // A picture of another size is not copied, and the frame keeps what it showed before.
    if (picture.size() == m_sys->frame.size())
        m_sys->frame = picture;
    // The pointer goes onto the frame and not into the caller's picture, so a background used
    // again for the next frame carries no trail. A held object's icon is drawn after the arrow and
    // covers it.
    if (with_pointer) {
        ui::draw_bank_sprite(m_sys->frame, m_ui.cursor_sprites, kArrowSprite, m_view.pointer.current.x, m_view.pointer.current.y);
        if (auto icon = bar::held_icon_number(*this))
            ui::draw_bank_sprite(m_sys->frame, ui_assets().object_icons, static_cast<std::int64_t>(*icon), m_view.pointer.current.x, m_view.pointer.current.y);
    }
    // Waiting for the next frame paces the menu loops, which present once per round.
    co_await m_sys->next_frame();
}

// ---------------------------------------------------------------- input

ui::MenuInput Engine::poll_menu_input()
{
    ui::MenuInput in;
    bool const code_page_2 = m_game->build().language_code == 2;
    // Empties the queue, so one result gathers all input since the last poll. Several presses of
    // the same button become a single flag, while the typed codes keep their order.
    while (auto event = m_sys->poll_event()) {
        switch (event->tag) {
        case sys::Input::Tag::KeyDown:
            switch (event->key.tag) {
            case sys::Key::Tag::Escape:
                in.codes.push_back(27);
                in.escape = true;
                break;
            case sys::Key::Tag::Enter:
                in.codes.push_back(13);
                in.enter = true;
                break;
            case sys::Key::Tag::Space:
                in.codes.push_back(32);
                break;
            case sys::Key::Tag::Backspace:
                in.codes.push_back(8);
                break;
            case sys::Key::Tag::Up:
                in.up = true;
                break;
            case sys::Key::Tag::Down:
                in.down = true;
                break;
            case sys::Key::Tag::Char:
                // Code 0 means the character has no place in a name, and it is left out of the
                // codes.
                if (auto code = ui::name_key_code(static_cast<char32_t>(event->key.value), code_page_2))
                    in.codes.push_back(code);
                break;
            default:
                break;
            }
            break;
        case sys::Input::Tag::Press:
            if (event->button == 0)
                in.left = true;
            else
                in.right = true;
            break;
        case sys::Input::Tag::StalePress:
            // A stale press is kept apart from in.left, so it does not click anything. It is there
            // for menu_pair_latched().
            if (event->button == 0)
                in.stale_left = true;
            break;
        default:
            break;
        }
    }
    m_sys->menus_polled_at = m_sys->time;
    // Comes after the loop, when in.left holds the answer for the whole queue.
    poll_view_keys(in.left);
    return in;
}

// Throws away all waiting input. The result is true when a left press was among it and that press
// made a double click; without a press the pair state is left alone.
bool Engine::drain_menu_input()
{
    bool left = false;
    while (auto event = m_sys->poll_event()) {
        if (event->is_left_press())
            left = true;
    }
    return left ? menu_press_pairs() : false;
}

// Takes a left press out of the double-click state and tells whether it was the second of a pair.
// last_double is read but not cleared, so asking again for the same press gives the same answer.
bool Engine::menu_press_pairs()
{
    auto& dc = m_sys->double_click();
    dc.pending = false;
    dc.fired = false;
    return dc.last_double;
}

void Engine::menu_pair_latched(ui::MenuInput const& input)
{
    // A stale left press clears the pair state without asking for the result, so it is not left
    // pending for later.
    if (input.stale_left) {
        m_sys->double_click().pending = false;
        m_sys->double_click().fired = false;
    }
}

Point Engine::menu_pointer(ui::MenuInput const& input)
{
    // On the frame of a left press the pointer is not refreshed. The click is then tested at the
    // position the player last saw drawn and not where the mouse has moved since.
    if (!input.left)
        m_view.pointer.refresh(sys_pointer(), m_sys->pointer_locked);
    return m_view.pointer.current;
}

void Engine::menu_walk_polls(std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        poll_view_keys(false);
}

// ---------------------------------------------------------------- the confirmation box

Task<bool> Engine::confirm()
{
    auto menu = co_await load_menu("SUREMENU.TXT");
    // Without the menu text the answer is no, the same as when the game is stopping.
    if (!menu)
        co_return false;
    // Keeps the frame as it was when the box opened. Each round draws on a fresh copy of it, so an
    // old highlight does not remain.
    ui::Picture background = m_sys->frame;
    background.resize(sys::kFramePixels, 0);
    for (;;) {
        if (stop_or_exit())
            co_return false;
        auto in = poll_menu_input();
        menu_pair_latched(in);
        Point p = menu_pointer(in);
        menu->walk(menu_table(), std::nullopt, 0, 0);
        auto hit = menu->hit(p.x, p.y);
        if (in.left && hit == kSureYes)
            co_return true;
        if (in.left && hit == kSureNo)
            co_return false;
        // Just the two answers light up; the pointer over any other record highlights nothing.
        std::optional<std::size_t> lit;
        if (hit == kSureYes || hit == kSureNo)
            lit = hit;
        menu->walk(menu_table(), lit, 0, 0);
        ui::Picture picture = background;
        ui_assets().draw_menu(picture, menu->items());
        co_await present(picture, true);
    }
}

// ---------------------------------------------------------------- players and their checkpoints

void Engine::delete_player(std::size_t slot)
{
    auto freed = m_ui.players.delete_player(slot);
    // When no player was freed, neither the checkpoints nor the players file is touched.
    if (!freed)
        return;
    for (auto const& name : m_store->list()) {
        // The chapter number itself is not needed: getting one at all shows that the file belongs
        // to the freed letter.
        if (saves::checkpoint_chapter(name, *freed))
            m_store->remove(name);
    }
    save_players();
}

std::vector<std::uint8_t> Engine::player_checkpoints()
{
    std::vector<std::uint8_t> chapters;
    if (!m_ui.current_player)
        return chapters;
    // The slot is held to 0 to 4 before it indexes the letters; load_list() limits it in the same
    // way.
    std::size_t slot = std::min<std::size_t>(*m_ui.current_player, 4);
    std::uint8_t letter = m_ui.players.letters[slot];
    std::vector<std::string> entries;
    // Sorting comes before the limit of 128, because the folder order decides which files are kept
    // when there are more.
    for (auto const& name : ntfs_listing_order(m_store->list())) {
        if (entries.size() >= 128)
            break;
        // Accepts 'p', the player's letter and the ending ".gam" in any case. The size test comes
        // first because both leading characters are read.
        if (name.size() >= 2 && (name[0] == 'p' || name[0] == 'P')
            && std::tolower(static_cast<unsigned char>(name[1])) == std::tolower(letter) && ends_with_no_case(name, ".gam"))
            entries.push_back(name);
    }
    // The game's exchange sort: longer names first, then by bytes.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The inner loop starts at 0 and not after i, which is what makes the order ascend.
        // "pa10.gam" and "pa2.gam" each ask to be swapped with the other, one being first by bytes
        // and one being shorter; starting in that order they swap twice and end with "pa10.gam"
        // first. std::sort cannot take such a test.
        for (std::size_t j = 0; j < entries.size(); ++j) {
            auto const& a = entries[i];
            auto const& b = entries[j];
            bool const before = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
            if (a.size() < b.size() || before)
                std::swap(entries[i], entries[j]);
        }
    }
    for (auto const& name : entries) {
        // Names that fit the pattern but hold no chapter are skipped here, so the result can be
        // shorter than entries.
        if (auto chapter = saves::checkpoint_chapter(name, letter))
            chapters.push_back(*chapter);
    }
    if (fix(static_cast<unsigned>(BugFix::LoadOrder))) {
        // Puts the chapters in rising order. The sort has to come first, since std::unique drops
        // just neighbouring duplicates.
        std::sort(chapters.begin(), chapters.end());
        chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
    }
    return chapters;
}

void Engine::start_channel_test(std::string sound, bool right)
{
    // The earlier test is stopped and forgotten before the file is read, so a failed read or
    // decode leaves silence and no old voice.
    if (m_ui.menu_state.test_voice)
        m_sys->mixer.stop(*m_ui.menu_state.test_voice);
    m_ui.menu_state.test_voice.reset();
    auto bytes = m_game->read(sound);
    if (!bytes)
        return;
    auto decoded = quelvara_codecs::apc::decode_apc(*bytes);
    if (!decoded)
        return;
    audio::Pcm pcm { std::make_shared<const std::vector<std::int16_t>>(std::move(decoded->samples)), decoded->rate,
        decoded->channels };
    // The volume is held to 127, and the pan goes fully to one side, 127 for right and -127 for
    // left.
    m_ui.menu_state.test_voice = m_sys->mixer.play(pcm, false, std::min<std::uint8_t>(m_settings.effects_volume, 127), right ? 127 : -127);
}

// ---------------------------------------------------------------- the in-game menu

namespace {

// One menu's frame loop: draws over the background and hands each frame's
// input, pointer and hit record to `step`, which says when the menu ends.
// `before_walk` runs before every walk (menus that move their records).
template<class Step, class BeforeWalk>
Task<void> run_menu(Engine& engine, ui::Menu& menu, ui::Picture const& background, std::int32_t toggle1,
    std::int32_t toggle2, Step step, BeforeWalk before_walk)
{
    for (;;) {
        if (engine.stop_or_exit())
            co_return;
        auto in = engine.poll_menu_input();
        engine.menu_pair_latched(in);
        Point p = engine.menu_pointer(in);
        // Runs ahead of the walk and the hit test, so that moved records are set before the
        // pointer is compared with them.
        before_walk();
        menu.walk(engine.menu_table(), std::nullopt, toggle1, toggle2);
        auto hit = menu.hit(p.x, p.y);
        // The outer optional says whether the menu goes on, the inner one which line to light. The
        // step may run a whole submenu with its own frames before it returns.
        auto lit = co_await step(in, p, hit);
        // Asked again because the game may have been stopped while the step was waiting in a
        // submenu.
        if (!lit || engine.stop_or_exit())
            co_return;
        // The step may have changed the positions that before_walk writes, so they are applied
        // again before the items are drawn.
        before_walk();
        menu.walk(engine.menu_table(), *lit, toggle1, toggle2);
        ui::Picture picture = background;
        engine.ui_assets().draw_menu(picture, menu.items());
        co_await engine.present(picture, true);
    }
}

// The line a menu highlights: the record under the pointer.
using Lit = std::optional<std::optional<std::size_t>>;

// The load list; true when a checkpoint is to be loaded.
Task<bool> load_list(Engine& engine, ui::Picture const& background)
{
    auto menu = co_await engine.load_menu("LOADMENU.TXT");
    if (!menu)
        co_return false;
    co_await engine.load_fontmin_from_current_disc();
    auto chapters = engine.player_checkpoints();
    std::size_t const slot = std::min<std::size_t>(engine.ui().current_player.value_or(0), 4);
    // Kept from before any row is clicked, because a click overwrites the player's number and the
    // reset record puts this one back.
    std::uint8_t const current_chapter = engine.ui().players.numbers[slot];
    std::vector<std::string> names;
    for (auto chapter : chapters) {
        std::string name;
        name = engine.episode_name(chapter);
        // names and chapters run in parallel, so an entry is added even when the name is empty;
        // row r uses index first + r in both.
        names.push_back(ui::spell_sharp_s(name, engine.sharp_s_as_ss()));
    }
    std::size_t const n = chapters.size();
    // Pixels of knob travel per entry scrolled: 20 entries give 215 / 10 = 21. The limit of 128 in
    // player_checkpoints() keeps this at 1 or more (215 / 118), which matters because the drag
    // divides by it. Below 12 entries dragging is off and the 1 is not used.
    std::int32_t const step = n >= 12 ? 215 / static_cast<std::int32_t>(n - 10) : 1;
    // The knob: hidden with fewer than 12 entries.
    menu->walk(engine.menu_table(), std::nullopt, 0, 0);
    {
        ui::MenuRect knob = ui::unpack_menu_record(menu->stored_record(engine.menu_table(), kLoadKnobPicture));
        // With the lasting table a knob hidden once stays hidden, as in
        // the game.
        if (n < 12)
            knob.x = -50;
        knob.y = 123;
        menu->set_stored_record(engine.menu_table(), kLoadKnobPicture, ui::pack_menu_rect(knob));
    }
    std::size_t first = 0;
    std::optional<std::size_t> picked;
    bool dragging = false;
    bool load = false;
    auto& sys = engine.sys();
    for (;;) {
        if (engine.stop_or_exit())
            co_return false;
        auto in = engine.poll_menu_input();
        engine.menu_pair_latched(in);
        Point p = engine.menu_pointer(in);
        menu->walk(engine.menu_table(), std::nullopt, 0, 0);
        auto hit = menu->hit(p.x, p.y);
        bool confirmed = false;
        if (sys.enhancements.arrow_keys && n > 0) {
            if (in.enter && picked)
                confirmed = true;
            // With nothing picked, either arrow picks entry 0. After that the pick stops at both
            // ends of the list without wrapping round.
            if (in.up)
                picked = picked && *picked > 0 ? *picked - 1 : 0;
            if (in.down)
                picked = picked ? std::min(*picked + 1, n - 1) : 0;
        }
        // picked still holds the choice from before this press, as the row is worked out further
        // down. The pair test stands before picked so that each left press is taken out of the
        // double-click state.
        if (in.left && engine.menu_press_pairs() && picked)
            confirmed = true;
        if (in.left && hit == kLoadKnob)
            dragging = true;
        // Comes after the press test, so a press already released by this frame starts no drag.
        if (!sys.left_held)
            dragging = false;
        if (dragging && n >= 12 && p.y >= 124 && p.y <= 337) {
            std::int32_t ky = p.y - 10;
            // Pointer rows 124 to 132 snap the knob to its top position and show the list from its
            // start.
            if (p.y < 133) {
                ky = 123;
                first = 0;
            } else {
                // With 20 entries (step 21), p.y 200 gives 67 / 21 = 3. The lowest row, 337, gives
                // 204 / 21 = 9, which shows entries 9 to 19, the last eleven. With 128 entries 204
                // / 1 is cut to 127, so first stays a valid index.
                first = std::min<std::size_t>(static_cast<std::size_t>((p.y - 133) / step), n - 1);
            }
            ui::MenuRect knob = ui::unpack_menu_record(menu->stored_record(engine.menu_table(), kLoadKnobPicture));
            knob.y = ky;
            menu->set_stored_record(engine.menu_table(), kLoadKnobPicture, ui::pack_menu_rect(knob));
        }
        std::optional<std::size_t> row;
        if (p.x >= 45 && p.x <= 445 && p.y >= 108 && p.y <= 350) {
            // Rows are 22 pixels high and counted from the first entry shown: p.y 152 gives 44 /
            // 22 = 2, and with first at 3 that is entry 5. Space below the last entry gives no
            // row.
            std::size_t r = static_cast<std::size_t>((p.y - 108) / 22) + first;
            if (r < n)
                row = r;
        }
        if (in.left && row) {
            picked = row;
            // The chapter is written to the player at once, and the caller loads whatever number
            // the player then holds.
            engine.ui().players.numbers[slot] = chapters[*row];
        }
        // The button records are tested ahead of confirmed, so on a double click over a button the
        // button decides.
        if (in.left && hit == kLoadReset) {
            engine.ui().players.numbers[slot] = current_chapter;
            load = true;
            break;
        }
        if (in.left && hit == kLoadPick) {
            load = true;
            break;
        }
        if (in.left && hit == kLoadCancel)
            break;
        if (confirmed) {
            // Needed for a choice made with the arrow keys, which move picked without writing the
            // player's number.
            if (picked)
                engine.ui().players.numbers[slot] = chapters[*picked];
            load = true;
            break;
        }
        std::optional<std::size_t> lit;
        if (hit && *hit >= kLoadReset && *hit <= kLoadCancel)
            lit = hit;
        menu->walk(engine.menu_table(), lit, 0, 0);
        ui::Picture picture = background;
        auto const& assets = engine.ui_assets();
        assets.draw_menu(picture, menu->items());
        // A build with an episode bank shows names as pictures indexed by chapter; the others
        // write the text from names. The choice follows from whether the bank has sprites.
        bool const sprites = !assets.episodes.empty();
        for (std::size_t r = 0; r < 11 && first + r < n; ++r) {
            // An empty row equals no index, so nothing is lit while the pointer is off the list.
            bool hovered = row == first + r;
            if (sprites) {
                auto const& bank = hovered ? assets.episodes_lit : assets.episodes;
                ui::draw_bank_sprite(picture, bank, chapters[first + r], 55, 110 + 22 * static_cast<std::int32_t>(r));
            } else {
                assets.draw_font_min(picture, 3, names[first + r], 55, 130 + 22 * static_cast<std::int32_t>(r), hovered);
            }
        }
        if (picked) {
            auto const& name = names[*picked];
            // Centres the picked name in the 640 pixel frame: a width of 200 puts it at x 220.
            std::int32_t x = (640 - ui::font_min_load_list_width(name, assets.small_widths)) / 2;
            assets.draw_font_min(picture, 3, name, x, 80, true);
        }
        co_await engine.present(picture, true);
    }
    co_return load;
}

// The sound menu: four sliders, two channel tests, apply and leave.
Task<void> sound_menu(Engine& engine, ui::Picture const& background)
{
    auto menu = co_await engine.load_menu("SONMENU.TXT");
    if (!menu)
        co_return;
    auto& state = engine.ui().menu_state;
    // The first opening takes the knob positions from the menu's records. They stay in the
    // engine's menu state, so later openings show the knobs where they were left.
    if (!state.knobs_taken) {
        menu->walk(engine.menu_table(), std::nullopt, 0, 0);
        for (std::size_t k = 0; k < 4; ++k)
            state.knobs[k] = ui::unpack_menu_record(menu->stored_record(engine.menu_table(), kSoundFirstKnob + k)).x;
        state.knobs_taken = true;
    }
    auto place_knobs = [&] {
        for (std::size_t k = 0; k < 4; ++k) {
            // Only x is replaced; the y and size of the knob's record are read back and kept.
            auto r = ui::unpack_menu_record(menu->stored_record(engine.menu_table(), kSoundFirstKnob + k));
            r.x = state.knobs[k];
            menu->set_stored_record(engine.menu_table(), kSoundFirstKnob + k, ui::pack_menu_rect(r));
        }
    };
    std::optional<std::size_t> dragging;
    co_await run_menu(engine, *menu, background, 0, 0,
        [&](ui::MenuInput const& in, Point p, std::optional<std::size_t> hit) -> Task<Lit> {
            // The second press of a double click does not take hold of a slider. The pair test
            // runs before hit is looked at, so it is done for each left press.
            if (in.left && !engine.menu_press_pairs() && hit && *hit >= kSoundFirstSlider && *hit < kSoundFirstSlider + 4)
                dragging = *hit - kSoundFirstSlider;
            if (!engine.sys().left_held)
                dragging.reset();
            // Pointer columns 316 to 527 give knob positions 306 to 517, so p.x 400 gives 390.
            // Outside that range the knob stays put, but the drag goes on until the button is
            // released.
            if (dragging && p.x >= 316 && p.x <= 527)
                state.knobs[*dragging] = p.x - 10;
            if (in.left && hit == kSoundTestLeft)
                engine.start_channel_test("WAV\\VAGUE_10.APC", false);
            if (in.left && hit == kSoundTestRight)
                engine.start_channel_test("WAV\\VAGUE_10.APC", true);
            if (in.left && hit == kSoundApply) {
                std::uint32_t word = 0;
                // Packs four volumes into one word, slider 0 in the lowest byte: 127, 0, 64 and 1
                // give 0x0140007F. Each must fit in 0 to 127 so that it stays in its own byte.
                for (std::size_t k = 0; k < 4; ++k)
                    word |= std::uint32_t(ui::menu_volume_from_knob(state.knobs[k])) << (8 * k);
                engine.commit_sound_volumes(word);
                engine.save_settings();
                co_return std::nullopt;
            }
            if (in.left && hit == kSoundLeave)
                co_return std::nullopt;
            // in_place builds a filled outer value even when hit is empty, so the menu goes on
            // with nothing lit.
            co_return Lit(std::in_place, hit);
        },
        place_knobs);
}

// The options; gives (a setting changed, the scripts' texts must follow).
Task<std::pair<bool, bool>> options_menu(Engine& engine, ui::Picture const& background)
{
    auto menu = co_await engine.load_menu("OPTMENU.TXT");
    if (!menu)
        co_return std::pair { false, false };
    bool changed = false;
    bool texts = false;
    auto const& build = engine.game().build();
    // Set before the first walk, because the rules choose which variant of the subtitles line is
    // drawn.
    menu->rules().subtitle_state = engine.settings().subtitle_state;
    for (;;) {
        if (engine.stop_or_exit())
            break;
        auto in = engine.poll_menu_input();
        engine.menu_pair_latched(in);
        Point p = engine.menu_pointer(in);
        std::int32_t t1 = engine.settings().subtitles ? 1 : 0;
        std::int32_t t2 = engine.settings().orvi3d_mode2 ? 1 : 0;
        menu->walk(engine.menu_table(), std::nullopt, t1, t2);
        auto hit = menu->hit(p.x, p.y);
        bool back = false;
        if (in.left && hit) {
            switch (*hit) {
            case 1:
                co_await sound_menu(engine, background);
                break;
            case 3:
                if (build.three_subtitle_states) {
                    // This tests the state before it is advanced. Starting from state 0 with
                    // subtitles on, three clicks give state 1 off, state 2 off and state 0 on
                    // again.
                    if (engine.settings().subtitle_state == 1)
                        engine.settings().subtitles = false;
                    else
                        engine.settings().subtitles = !engine.settings().subtitles;
                    engine.settings().subtitle_state = static_cast<std::uint8_t>(engine.settings().subtitle_state + 1);
                    if (engine.settings().subtitle_state >= 3)
                        engine.settings().subtitle_state = 0;
                    // The menu has its own copy of the state in its rules; without this the next
                    // walk would still draw the old variant.
                    menu->rules().subtitle_state = engine.settings().subtitle_state;
                    texts = true;
                } else {
                    engine.settings().subtitles = !engine.settings().subtitles;
                }
                changed = true;
                break;
            case 5:
                engine.settings().orvi3d_mode2 = !engine.settings().orvi3d_mode2;
                changed = true;
                break;
            case 6:
                back = true;
                break;
            default:
                break;
            }
        }
        // The stop test is repeated because the sound menu may have returned when the game was
        // stopping.
        if (back || engine.stop_or_exit())
            break;
        std::optional<std::size_t> lit;
        if (hit == 1u || hit == 3u || hit == 5u || hit == 6u)
            lit = hit;
        // Read again after the click was handled, so a changed setting shows in this frame and not
        // in the next.
        t1 = engine.settings().subtitles ? 1 : 0;
        t2 = engine.settings().orvi3d_mode2 ? 1 : 0;
        menu->walk(engine.menu_table(), lit, t1, t2);
        ui::Picture picture = background;
        engine.ui_assets().draw_menu(picture, menu->items());
        co_await engine.present(picture, true);
    }
    // Reached through the break of a stopping game as well, so a changed setting is saved then
    // too.
    if (changed)
        engine.save_settings();
    co_return std::pair { changed, texts };
}

} // namespace

Task<void> Engine::in_game_menu(hooks::ScriptHooks& hooks)
{
    // Paired with the unduck below, which is reached even when the main menu's text is missing.
    m_music.duck(true, std::nullopt);
    // Taken once, before the first menu is drawn; the load list, options and sound menu all draw
    // over this same picture.
    ui::Picture background = dimmed_view();
    // The menus follow the system pointer, which the view kept locked.
    m_sys->pointer_locked = false;
    // The warp target and the stored system position both get the game pointer's place, and
    // last_seen is read after that, so the menu starts with the pointer where the view had it.
    m_sys->cursor_warp = std::pair { m_view.pointer.current.x, m_view.pointer.current.y };
    m_sys->pointer_x = m_view.pointer.current.x;
    m_sys->pointer_y = m_view.pointer.current.y;
    m_view.pointer.last_seen = sys_pointer();
    std::uint8_t exit_code = 0;
    bool texts_changed = false;
    auto main = co_await load_menu("MAINMENU.TXT");
    if (main) {
        // Presses made before the menu came up are dropped here, so they cannot click one of its
        // lines.
        drain_menu_input();
        co_await run_menu(*this, *main, background, 0, 0,
            [&](ui::MenuInput const& in, Point, std::optional<std::size_t> hit) -> Task<Lit> {
                if (!in.left)
                    co_return Lit(std::in_place, hit);
                if (hit == kMainLoad) {
                    // The list ends the menu: with a load, or back to the game.
                    if (co_await load_list(*this, background))
                        exit_code = kMenuReload;
                    // Ends the menu in both cases; exit_code alone tells a load from a return to
                    // the game.
                    co_return std::nullopt;
                }
                if (hit == kMainOptions) {
                    auto changed = co_await options_menu(*this, background);
                    // Gathered over all visits to the options, so a later visit without changes
                    // does not undo an earlier one.
                    texts_changed |= changed.second;
                    co_return Lit(std::in_place, hit);
                }
                if (hit == kMainQuit) {
                    // A refusal falls through to keep the main menu open, while a yes plays the
                    // credits to their end before the quit code is set.
                    if (co_await confirm()) {
                        co_await play_credits(std::nullopt);
                        exit_code = kMenuQuit;
                        co_return std::nullopt;
                    }
                    co_return Lit(std::in_place, hit);
                }
                // A left press on any other record, or on none at all, closes the menu and returns
                // to the game.
                co_return std::nullopt;
            },
            [] { });
    }
    m_music.unduck(std::nullopt);
    rebase_con_clocks();
    // Zero means the game simply goes on, and the flow state is left as it was.
    if (exit_code != 0) {
        m_flow.state = exit_code;
        if (!game_over_cleared_at_once())
            m_flow.restart_guard = navigation::RestartGuard::AfterMenu;
    }
    // Waits until the menu has closed, and applies to the builds whose subtitles line has three
    // states.
    if (texts_changed && m_game->build().three_subtitle_states)
        co_await hooks.reload_con_text(*this);
}

} // namespace quelvara_engine::engine
