// Game 5's menu pages: building each page's elements, texts and positions,
// laying them out by their measured text heights, and the labels of the
// save slots and options.
#include "quelvara3_engine/quelvara5/menus.h"

#include "quelvara3_engine/quelvara5/fonts.h"
#include "quelvara3_engine/quelvara5/game_files.h"
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara3_engine/core/px.h"

#include "quelvara2_data/save.h"
#include "quelvara4_data/image.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace quelvara3_engine::quelvara5_menu {

namespace {

// Builds the menu pages from translated strings, sprite banks and TGA backgrounds, then positions
// their elements in a second pass. Menus::build fills a Menu with elements at starting
// coordinates, and Menus::lay_out moves those whose place depends on a text height measured
// through Fonts. The two passes mostly meet through element names, so a renamed element must
// change in both; the slot pages are instead handled by position in the list. The string table is
// loaded by the constructor and read by every label, and the save files decide the slot labels and
// whether the rescue entry shows.
constexpr std::string_view kMenuPagesLog = "quelvara3_engine::quelvara5_menu";
constexpr std::string_view kDefaultFont = "QvlFont_Default";
constexpr std::string_view kMenuFolder = "datas/sprites2d/menu";

// Element names of the slots, in slot order. The files behind them are named differently: the
// element "save_3" is labelled from the file "slot_3".
constexpr std::array<std::string_view, 10> kSlotNames = { "save_0", "save_1", "save_2", "save_3", "save_4", "save_5", "save_6",
    "save_7", "save_8", "save_9" };

constexpr std::array<std::string_view, 30> kCreditsKeys = { "start", "start_game_title", "production", "executive_production",
    "project_manager", "conception", "lead_programmer", "additional_programming", "artistic_direction", "designs",
    "corvane_publishing_team", "corvane_managing_director", "corvane_production_manager", "corvane_publishing_manager_sr",
    "corvane_test_coordinator", "corvane_operation_manager", "corvane_publishing_manager_jr", "corvane_assistant_producer",
    "corvane_marketing_team", "corvane_marketing_manager", "corvane_pr_manager", "corvane_pr_assistant",
    "corvane_product_manager", "skelda_studio", "skelda_direction", "skelda_modeling_animations", "additional_designs",
    "music", "bink", "copyright" };

// One row of the sound page: its element names and title key.
struct VolumeRow {
    std::string_view title;
    std::string_view sub;
    std::string_view level;
    std::string_view add;
    std::string_view key;
    // A pointer to member, so that one loop builds all four rows and reads each volume as
    // options.*row.volume.
    float MenuOptions::*volume;
};
constexpr std::array<VolumeRow, 4> kVolumeRows = { {
    { "master_title", "master_sub", "master_level", "master_add", "master_volume", &MenuOptions::master_vol },
    { "music_title", "music_sub", "music_level", "music_add", "music_volume", &MenuOptions::music_vol },
    { "voice_title", "voice_sub", "voice_level", "voice_add", "voice_volume", &MenuOptions::voice_vol },
    { "fx_title", "fx_sub", "fx_level", "fx_add", "fx_volume", &MenuOptions::fx_vol },
} };

// Seconds of 9999-12-31 23:59:59 and of 0000-01-01 00:00:00: slot dates
// keep to four-digit years.
constexpr std::int64_t kLastSecond = 253402300799;
constexpr std::int64_t kFirstSecond = -62167219200;

Element text(std::string_view name, std::string text, std::int32_t width, std::uint32_t align, std::int32_t x, std::int32_t y)
{
    TextElement t;
    t.font = std::string(kDefaultFont);
    t.text = std::move(text);
    t.width = width;
    t.align = align;
    return Element { std::nullopt, std::move(t), name, x, y, true };
}

// As text(), but with a chosen font and no focus colour; titles, percentages and descriptions are
// made with it.
Element plain_text(std::string_view name, std::string_view font, std::string text, std::int32_t width, std::uint32_t align,
    std::int32_t x, std::int32_t y)
{
    // Qualified because the parameter `text` hides the function of that name here.
    Element e = quelvara5_menu::text(name, std::move(text), width, align, x, y);
    auto& t = std::get<TextElement>(e.content);
    t.font = std::string(font);
    t.focus_colour.reset();
    return e;
}

std::string background(std::string_view folder) { return fmt::format("{}/{}/background.tga", kMenuFolder, folder); }

// The measured height of a text element, 0 for any other or a missing one.
std::int32_t height_of(Menu const& menu, std::string_view name, Fonts const& fonts)
{
    Element const* e = menu.find(name);
    if (!e)
        return 0;
    auto const* t = std::get_if<TextElement>(&e->content);
    // Measured from the text as it stands now, so labels have to be filled in before the page is
    // laid out. Visibility plays no part: a hidden element has its height too.
    return t ? fonts.text_height(t->font, t->text, t->width) : 0;
}

void place(Menu& menu, std::string_view name, std::int32_t x, std::int32_t y)
{
    // A name the page lacks is passed over, so the layout can place elements without checking for
    // them first.
    if (Element* e = menu.find(name)) {
        e->x = x;
        e->y = y;
    }
}

// a + b kept within the 32-bit range.
std::int32_t sum(std::int32_t a, std::int64_t b)
{
    // The addition is done in 64 bits and clamped afterwards. Callers pass at most a few 32-bit
    // heights and a small gap as b, so it cannot overflow there: 2147483647 plus 20 stays
    // 2147483647 instead of wrapping to a negative position.
    return std::int32_t(std::clamp<std::int64_t>(std::int64_t(a) + b, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// The span points at an array with static storage, so it stays valid for the whole run.
std::span<const std::string_view> credits_keys() { return kCreditsKeys; }

// A volume of 0.5 reads "50%". The cast saturates, so a value far out of range still gives a
// number.
std::string volume_label(float volume) { return fmt::format("{}%", quelvara_base::saturate_cast<std::int32_t>(volume * 100.0f)); }

// ---------------------------------------------------------------------------
// The menu system

Menus::Menus(quelvara_data::SharedSource source, std::string_view language)
    : m_source(std::move(source))
{
    // Without a source, or when the path is refused or the file cannot be read, m_texts stays as
    // it began and the menus go on with empty labels.
    std::string const path = quelvara5_texts::string_resources_path(language);
    if (m_source && quelvara5_play::stays_inside(path)) {
        if (auto parsed = quelvara5_play::read_text_told(*m_source, path, "the menus show no words", quelvara5_texts::StringResources::parse))
            m_texts = std::move(*parsed);
    }
    // bank() reads through m_source, which the initialiser list has already set.
    m_cursor_bank = bank(fmt::format("{}/cursor.spr", kMenuFolder));
}

// Gives nothing when there is no source, when the path would leave the data folder or when the
// bank cannot be read. Pages are still built then, with an element that has no picture.
std::optional<Bank> Menus::bank(std::string const& path) const
{
    if (!m_source || !quelvara5_play::stays_inside(path))
        return std::nullopt;
    auto parsed = quelvara5_play::read_bank_told(*m_source, path, "the menu shows without it");
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

bool Menus::save_exists(std::string_view name) const { return m_saves && m_saves->exists(name); }

// A missing key is logged and gives an empty string, so a gap in the translation costs one label
// and not the page.
std::string Menus::string(std::string_view key) const
{
    if (auto found = m_texts.get(key))
        return std::string(*found);
    quelvara_base::log::info(kMenuPagesLog, "string_resources: no {}", key);
    return {};
}

// The result is kPixels long with kWidth pixels to a row, whatever the size of the file's picture.
// A smaller picture lies in the top left corner with black around it, and a larger one is cropped
// on the right and at the bottom. Nothing is returned only when the file cannot be read or
// decoded.
std::optional<std::vector<std::uint32_t>> Menus::tga(std::string_view path) const
{
    if (!m_source || !quelvara5_play::stays_inside(path))
        return std::nullopt;
    constexpr std::string_view kOutcome = "the menu shows without it";
    auto bytes = quelvara5_play::read_told(*m_source, std::string(path), kOutcome);
    if (!bytes)
        return std::nullopt;
    auto image = quelvara4_data::image::decode_tga(*bytes);
    if (!image) {
        using quelvara4_data::image::Error;
        // Emptiness is tested first, so that an empty file is told as empty whatever error the
        // decoder gave for it.
        auto const trouble = bytes->empty()     ? quelvara_base::Trouble::Empty
            : image.error().error == Error::TgaTruncatedHeader || image.error().error == Error::TgaTruncated ? quelvara_base::Trouble::Cut
                                                : quelvara_base::Trouble::NotValid;
        quelvara5_play::tell_unusable(std::string(path), trouble, bytes->empty() ? std::string() : image.error().message, kOutcome);
        return std::nullopt;
    }
    std::uint64_t const w = image->width;
    std::uint64_t const h = image->height;
    // Only a warning: the copy below copes with other sizes.
    if (w != std::uint64_t(kWidth) || h != std::uint64_t(kHeight))
        quelvara_base::log::warn(kMenuPagesLog, "{}: {}x{}", path, w, h);
    // A copy of a black picture made once costs less than blackening one.
    static std::vector<std::uint32_t> const black(kPixels, 0);
    std::vector<std::uint32_t> out = black;
    std::uint64_t const channels = image->channels;
    // The decoder gives four bytes a pixel; anything shorter than the
    // picture it declares is copied only as far as it goes.
    if (channels < 3)
        return out;
    // Clipped to the size of the output, or a larger picture would be written past the end of
    // `out`.
    std::uint64_t const rows = std::min<std::uint64_t>(h, kHeight);
    std::uint64_t const columns = std::min<std::uint64_t>(w, kWidth);
    std::uint64_t const size = image->pixels.size();
    auto const rgb = [](std::uint8_t const* p) { return core::px::xrgb_of(p); };
    for (std::uint64_t y = 0; y < rows; ++y) {
        // The pixels of the row that the decoded bytes hold whole.
        std::uint64_t const row = y * w * channels;
        // Counts the pixels whose three colour bytes all lie inside the decoded bytes. With w = 4,
        // 4 channels and 30 bytes, row 1 starts at 16 and gives (30 - 16 - 3) / 4 + 1 = 3 pixels,
        // since the fourth would need byte 30. The test before the subtraction keeps the unsigned
        // numbers from wrapping.
        std::uint64_t const whole = row + 3 > size ? 0 : std::min(columns, (size - row - 3) / channels + 1);
        // For a row with no whole pixel the pointer stays at the start of the data and the copied
        // range is empty; adding `row` could point past the end.
        std::uint8_t const* from = image->pixels.data() + (whole > 0 ? row : 0);
        std::copy(core::px::Samples(from, 0, channels, rgb), core::px::Samples(from, whole, channels, rgb),
            out.begin() + static_cast<std::ptrdiff_t>(y * kWidth));
        // A short row means the bytes have run out, so later rows have nothing either and stay
        // black.
        if (whole < columns)
            return out;
    }
    return out;
}

// The button is made at 0, 0 and the caller sets its place. A bank that fails to load is left
// empty and the button is still made.
Element Menus::sprite_button(std::string_view folder, std::string_view name, std::string_view normal, std::string_view focus) const
{
    SpriteElement s;
    s.normal = bank(fmt::format("{}/{}", folder, normal));
    s.focus = bank(fmt::format("{}/{}", folder, focus));
    return Element { std::nullopt, std::move(s), name, 0, 0, true };
}

// Only a skeleton: slot_labels() writes the texts and lay_out() sets the heights on the page.
std::vector<Element> Menus::build_slots(std::span<const std::string_view> names) const
{
    std::vector<Element> out;
    out.reserve(names.size());
    for (auto name : names)
        out.push_back(text(name, {}, 500, 0, 280, 0));
    return out;
}

std::string Menus::slot_date(std::int64_t seconds) const
{
    std::int64_t const offset = m_time_offset ? m_time_offset(seconds) : 0;
    std::int64_t local = 0;
    // On overflow the built-in stores the wrapped sum, which must be replaced. The sum can only
    // overflow in the direction of the offset's sign, so a negative offset means too early and a
    // positive one too late.
    if (__builtin_add_overflow(seconds, offset, &local))
        local = offset < 0 ? kFirstSecond : kLastSecond;
    // Catches sums that fit in 64 bits but fall outside the four-digit years.
    local = std::clamp(local, kFirstSecond, kLastSecond);
    auto const t = quelvara2_data::save::SystemTime::from_unix(local, 0);
    return fmt::format("{:02}/{:02}/{} ({:02}:{:02}:{:02})", t.day, t.month, t.year, t.hour, t.minute, t.second);
}

// Takes the first ten elements as slots 0 to 9 by position, so the slots must come first in the
// list. The "back" entry after them, at index 10, is not touched.
void Menus::slot_labels(std::vector<Element>& elements) const
{
    std::string const save = string("save");
    for (std::size_t n = 0; n < 10 && n < elements.size(); ++n) {
        auto* t = std::get_if<TextElement>(&elements[n].content);
        if (!t)
            continue;
        // Stays empty without save files or when the slot has no modification time; the slot is
        // then labelled with the "empty" string in place of a date.
        std::optional<std::int64_t> modified;
        if (m_saves)
            modified = m_saves->modified(fmt::format("slot_{}", n));
        std::string const date = modified ? slot_date(*modified) : string("empty");
        t->text = fmt::format("{} {} : {}", save, n, date);
    }
}

// Reads the number after "save_", allowing one leading plus sign: "save_7" and "save_+7" give 7,
// while "save_", "save_-1" and "save_7a" give nothing. The number is not held to the ten slots, so
// "save_12" gives 12.
std::optional<std::uint32_t> Menus::slot_of(std::string_view name)
{
    constexpr std::string_view kPrefix = "save_";
    if (!name.starts_with(kPrefix))
        return std::nullopt;
    std::string_view digits = name.substr(kPrefix.size());
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
        // Tested after each digit, so the value is within 32 bits before the next multiplication
        // and the 64-bit arithmetic cannot overflow however long the digits are. "save_4294967296"
        // is refused here.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return std::uint32_t(value);
}

std::string Menus::flag_label(std::string_view key, bool flag) const
{
    return fmt::format("{} : {}", string(key), string(flag ? "yes" : "no"));
}

std::string Menus::graphic_label(std::int32_t quality) const
{
    return fmt::format("{} : {}", string("graphic_quality"), string(quality == 1 ? "high" : "low"));
}

// ---------------------------------------------------------------------------
// The page catalogue

std::optional<Menu> Menus::build(std::uint32_t page, MenuOptions const& options)
{
    // Coordinates given here are starting values; entries that share one y are spread out by
    // lay_out(). The options are only read for the labels, so a changed option shows once its
    // label is written again.
    Menu menu;
    menu.page = page;
    auto& e = menu.elements;
    switch (page) {
    case kEnter:
        menu.background = tga(background("enter"));
        e.push_back(text("new_game", string("new_game"), 350, 1, 100, 250));
        e.push_back(text("load_game", string("load_game"), 350, 1, 100, 250));
        // Built whether or not there is a rescue save; lay_out() shows or hides it.
        e.push_back(text("rescue_game", string("rescue_game"), 350, 1, 100, 250));
        e.push_back(text("credits", string("credits"), 350, 1, 100, 250));
        e.push_back(text("quit_game", string("quit_quelvara"), 350, 1, 100, 250));
        break;
    case kCredits: {
        menu.background = tga(background("credits"));
        menu.credits = 0;
        Element back = sprite_button(fmt::format("{}/credits", kMenuFolder), "back", "button_click.spr", "button_focus.spr");
        back.x = 924;
        back.y = 476;
        e.push_back(std::move(back));
        // Both texts start empty, and lay_out() has no case for this page, so these positions
        // stand as given.
        e.push_back(plain_text("title", "QvlFont_CreditTitle", {}, 1024, 1, 0, 0));
        e.push_back(plain_text("names", "QvlFont_Credit", {}, 1024, 1, 0, 0));
        break;
    }
    case kMain: {
        menu.background = tga(background("main"));
        e.push_back(text("save", string("save_game"), 500, 1, 280, 180));
        e.push_back(text("option_graphic", string("graphic_options"), 500, 1, 280, 180));
        e.push_back(text("option_sound", string("sound_options"), 500, 1, 280, 180));
        e.push_back(text("option_control", string("control_options"), 500, 1, 280, 180));
        e.push_back(text("exit", string("quit_game"), 500, 1, 280, 180));
        e.push_back(text("resume", string("back_to_game"), 500, 2, 280, 450));
        // The question and its two answers are part of the page from the start, but hidden, so
        // that asking before leaving needs no other page.
        Element confirm = text("confirm_exit_title", string("confirm_quit_game"), 500, 1, 280, 200);
        std::get<TextElement>(confirm.content).focus_colour.reset();
        confirm.visible = false;
        e.push_back(std::move(confirm));
        e.push_back(text("exit_yes", string("yes"), 500, 1, 280, 220));
        // back() is the element pushed just before, so this has to follow its push_back directly.
        e.back().visible = false;
        e.push_back(text("exit_no", string("no"), 500, 1, 280, 240));
        e.back().visible = false;
        break;
    }
    case kLoad:
    case kSave:
        menu.background = tga(background(page == kLoad ? "load" : "save"));
        // Assigns the whole list, so it must come before anything is pushed. The slots take
        // indices 0 to 9, which slot_labels() and lay_out() rely on.
        e = build_slots(kSlotNames);
        e.push_back(text("back", string("back"), 500, 2, 280, 450));
        slot_labels(e);
        break;
    case kOptionGraphic:
        menu.background = tga(background("option_graphic"));
        e.push_back(text("depth", graphic_label(options.graphic_quality), 500, 1, 280, 200));
        e.push_back(text("screen_size", string("screen_size") + (options.screen_size != 0 ? " 16/9" : " 4/3"), 500, 1, 280, 220));
        e.push_back(text("back", string("back"), 500, 2, 280, 450));
        break;
    case kOptionSound:
        menu.background = tga(background("option_sound"));
        for (auto const& row : kVolumeRows) {
            // Of the four elements in a row only the minus and plus signs keep a focus colour; the
            // title and the percentage are plain.
            e.push_back(plain_text(row.title, kDefaultFont, string(row.key), 500, 1, 280, 180));
            e.push_back(text(row.sub, "-", 40, 2, 440, 180));
            e.push_back(plain_text(row.level, kDefaultFont, volume_label(options.*row.volume), 100, 1, 480, 180));
            e.push_back(text(row.add, "+", 40, 0, 580, 180));
        }
        e.push_back(text("back", string("back"), 500, 2, 280, 450));
        break;
    case kOptionControl:
        menu.background = tga(background("option_control"));
        e.push_back(text("crosshair", flag_label("crosshair", options.display_crosshair != 0), 500, 1, 280, 200));
        e.push_back(text("invert_pitch", flag_label("invert_mouse", options.invert_mouse != 0), 500, 1, 280, 220));
        e.push_back(text("subtitle", flag_label("subtitle", options.display_subtitle != 0), 500, 1, 280, 240));
        e.push_back(text("back", string("back"), 500, 2, 280, 450));
        break;
    case kDeath: {
        menu.background = tga(background("death"));
        // The text is copied from m_death_text as the page is built, so it has to be set before
        // that.
        e.push_back(plain_text("text", "QvlFont_DeathDescription", m_death_text, 600, 1, 150, 238));
        Element button = sprite_button(fmt::format("{}/death", kMenuFolder), "button", "button_click.spr", "button_focus.spr");
        button.x = 924;
        button.y = 476;
        e.push_back(std::move(button));
        break;
    }
    case kExamine: {
        menu.background = tga(background("examine"));
        PictureElement object;
        std::string const item = quelvara5_play::lossy(m_examine_item);
        // The item name goes through lossy() for the path, while the description key below uses it
        // unchanged. If the item has no readable picture, the proxy picture takes its place.
        object.bank = bank(fmt::format("datas/sprites2d/objects_detailed/{}.spr", item));
        if (!object.bank)
            object.bank = bank("datas/sprites2d/objects_detailed/proxy.spr");
        e.push_back(Element { std::nullopt, std::move(object), "object", 730, 288, true });
        Element description = plain_text("description", "QvlFont_ExamineDescription", string(fmt::format("_desc_{}", m_examine_item)),
            320, 0, 80, 120);
        auto& t = std::get<TextElement>(description.content);
        t.fixed_height = 360;
        t.colour = 0x000001;
        e.push_back(std::move(description));
        std::string const folder = fmt::format("{}/examine", kMenuFolder);
        Element up = sprite_button(folder, "up", "up_button.spr", "up_button_over.spr");
        // 1 is the position of the description in the list, after the object at 0. An element
        // pushed ahead of it would make both arrow buttons refer to the wrong parent.
        up.parent = 1;
        up.x = 140;
        up.y = -64;
        e.push_back(std::move(up));
        Element down = sprite_button(folder, "down", "down_button.spr", "down_button_over.spr");
        down.parent = 1;
        down.x = 140;
        down.y = 370;
        e.push_back(std::move(down));
        break;
    }
    default:
        // A page number without a case gives no menu at all, unlike a page whose files are
        // missing.
        return std::nullopt;
    }
    return menu;
}

// ---------------------------------------------------------------------------
// Layout

void Menus::lay_out(Menu& menu, Fonts const& fonts) const
{
    // Measures again at each call, so a layout run after a label has changed uses the new height.
    auto h = [&](std::string_view name) { return height_of(menu, name, fonts); };
    switch (menu.page) {
    case kEnter: {
        // With every text 30 high, load_game lies at 300 and rescue_game at 350, then quit_game at
        // 400 and credits at 470. Without a rescue save, quit_game moves up to 350 and credits to
        // 420.
        std::int32_t const y1 = sum(270, h("new_game"));
        std::int32_t const y2 = sum(y1, std::int64_t(h("load_game")) + 20);
        std::int32_t y3 = y2;
        place(menu, "new_game", 100, 250);
        place(menu, "load_game", 100, y1);
        // Looked up at each layout, so the entry follows a rescue save that has appeared or gone
        // since the page was built.
        if (save_exists("autoslot")) {
            place(menu, "rescue_game", 100, y2);
            if (Element* rescue = menu.find("rescue_game"))
                rescue->visible = true;
            y3 = sum(y2, std::int64_t(h("rescue_game")) + 20);
        } else if (Element* rescue = menu.find("rescue_game")) {
            rescue->visible = false;
        }
        place(menu, "quit_game", 100, y3);
        place(menu, "credits", 100, sum(y3, std::int64_t(h("load_game")) + 40));
        break;
    }
    case kMain: {
        std::int32_t y = 180;
        // Each entry starts 20 below the end of the one before it: with heights of 30 they lie at
        // 180, 230, 280, 330 and 380. "resume" is not in the list and keeps its 450.
        for (std::string_view name : { "save", "option_graphic", "option_sound", "option_control", "exit" }) {
            place(menu, name, 280, y);
            y = sum(y, std::int64_t(h(name)) + 20);
        }
        // The question itself stays at 200. With heights of 30 the answers go to 250 and 300,
        // placed even while they are hidden.
        std::int32_t const title = h("confirm_exit_title");
        place(menu, "exit_yes", 280, sum(220, title));
        place(menu, "exit_no", 280, sum(240, std::int64_t(title) + h("exit_yes")));
        break;
    }
    case kLoad:
    case kSave: {
        std::int32_t y = 180;
        // Goes by index, so "back" at index 10 keeps its place at the bottom. Texts 18 high step
        // by 28, which puts the last slot at 432.
        for (std::size_t i = 0; i < 10 && i < menu.elements.size(); ++i) {
            Element& e = menu.elements[i];
            auto const* t = std::get_if<TextElement>(&e.content);
            if (!t)
                continue;
            e.x = 280;
            e.y = y;
            y = sum(y, std::int64_t(fonts.text_height(t->font, t->text, t->width)) + 10);
        }
        break;
    }
    case kOptionGraphic:
        place(menu, "depth", 280, 200);
        place(menu, "screen_size", 280, sum(220, h("depth")));
        break;
    case kOptionSound: {
        std::int32_t y = 180;
        for (auto const& row : kVolumeRows) {
            place(menu, row.title, 280, y);
            std::int32_t const w = sum(y, std::int64_t(5) + h(row.title));
            place(menu, row.sub, 440, w);
            place(menu, row.level, 480, w);
            place(menu, row.add, 580, w);
            y = sum(w, std::int64_t(h(row.level)) + 20);
        }
        break;
    }
    case kOptionControl: {
        std::int32_t const crosshair = h("crosshair");
        place(menu, "crosshair", 280, 200);
        place(menu, "invert_pitch", 280, sum(220, crosshair));
        // Adds up the heights of both entries above, so a label that grows taller pushes this one
        // down.
        place(menu, "subtitle", 280, sum(240, std::int64_t(crosshair) + h("invert_pitch")));
        break;
    }
    case kDeath:
        // Centres the text on 238: a text 100 high starts at 188.
        place(menu, "text", 150, 238 - h("text") / 2);
        place(menu, "button", 924, 476);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Element lookups

Element* Menu::find(std::string_view name)
{
    // The first element of that name wins. The pointer goes into the vector, so adding or removing
    // elements can leave it dangling.
    auto it = std::find_if(elements.begin(), elements.end(), [&](Element const& e) { return e.name == name; });
    return it == elements.end() ? nullptr : &*it;
}

// The other overload changes nothing in the menu, so casting const away is harmless here, and the
// result is const again.
Element const* Menu::find(std::string_view name) const { return const_cast<Menu*>(this)->find(name); }

// Does nothing for a missing name or an element that is not text. Positions are not updated, so a
// text of another height needs lay_out() afterwards.
void Menu::set_text(std::string_view name, std::string text)
{
    if (Element* e = find(name))
        if (auto* t = std::get_if<TextElement>(&e->content))
            t->text = std::move(text);
}

} // namespace quelvara3_engine::quelvara5_menu
