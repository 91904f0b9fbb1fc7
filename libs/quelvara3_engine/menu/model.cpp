// The menu model: loading the pages, the save list with its thumbnails, the
// language chooser and the small conversions the menus share.
#include "quelvara3_engine/menu/model.h"

#include "quelvara3_data/save.h"
#include "quelvara3_engine/text/rera.h"
#include "quelvara_base/decimal.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::menu {

namespace {

constexpr char kModelLog[] = "quelvara3_engine::menu";

// The pages in their load order: id, layout, tooltip page.
struct PageRow {
    std::uint8_t id;
    std::string_view layout; // empty: the language page
    // Empty when the page is loaded without tips, as for LoadPage.
    std::string_view tooltips;
};
// Menus::load walks this table from top to bottom, so its order is also the order of the loaded
// pages. The language page has no fixed layout here because its name depends on the edition and
// the configuration.
constexpr PageRow kPages[] = {
    { Start, "i_debut", "i_debut" },
    { Main, "i_princ", "i_princ" },
    { LoadPage, "i_load", "" },
    { Tools, "i_outil", "i_outil" },
    { OptionsPage, "i_option", "i_option" },
    { Language, "", "i_langue" },
    { SavePage, "i_save", "i_save" },
};

// The view points into the caller's bytes and copies nothing, so it must not outlive them.
std::string_view as_chars(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

// Gives null both for absent bytes and for bytes that do not parse, so callers have one case to
// handle: an item without a picture.
std::shared_ptr<const Bank> parse_bank(std::optional<std::vector<std::uint8_t>> const& bytes, bool out32)
{
    if (!bytes)
        return nullptr;
    auto bank = Bank::parse(*bytes, out32);
    if (!bank)
        return nullptr;
    return std::make_shared<const Bank>(std::move(*bank));
}

} // namespace

// ---- Events ----------------------------------------------------------------

std::string describe(Event const& event)
{
    // One overload for each event, so a new type does not compile until it has a text. Slot 3
    // gives "GameSlot 3", and a size of 800 by 600 gives "Resolution 800x600".
    struct Visit {
        std::string operator()(ev::Command const& e) const { return "Command " + e.text; }
        std::string operator()(ev::SaveConfig const&) const { return "SaveConfig"; }
        std::string operator()(ev::Exists const& e) const { return fmt::format("Exists {} {}", e.name, e.answer ? "yes" : "no"); }
        std::string operator()(ev::GameSlot const& e) const { return fmt::format("GameSlot {}", e.slot); }
        std::string operator()(ev::NewGame const&) const { return "NewGame"; }
        std::string operator()(ev::NewGameAt const& e) const { return fmt::format("NewGameAt {}", e.label); }
        std::string operator()(ev::Load const& e) const { return "Load " + e.name; }
        std::string operator()(ev::Save const& e) const { return "Save " + e.name; }
        std::string operator()(ev::BackToGame const&) const { return "BackToGame"; }
        std::string operator()(ev::ReenterView const&) const { return "ReenterView"; }
        std::string operator()(ev::LeaveGame const&) const { return "LeaveGame"; }
        std::string operator()(ev::Credits const&) const { return "Credits"; }
        std::string operator()(ev::Volumes const&) const { return "Volumes"; }
        std::string operator()(ev::MusicVolume const& e) const { return fmt::format("MusicVolume {} {}", e.value, e.master ? "master" : "music"); }
        std::string operator()(ev::Options const&) const { return "Options"; }
        std::string operator()(ev::Resolution const& e) const { return fmt::format("Resolution {}x{}", e.width, e.height); }
        std::string operator()(ev::LanguageChanged const&) const { return "LanguageChanged"; }
    };
    return std::visit(Visit {}, event);
}

bool Env::exists(std::string_view name, Events& events) const
{
    // Without a host the answer is no. This lets callers use the host directly after a yes, as
    // list_saves does.
    bool const answer = host && host->exists(name);
    // Each question is kept among the events with its answer, so the list shows what was asked as
    // well as what is to be done.
    events.push_back(ev::Exists { std::string(name), answer });
    return answer;
}

// ---- Items -----------------------------------------------------------------

std::int32_t Item::clock_index(double now) const
{
    // Counts the frame times passed since the start, less the offset: now 12.5, start 10, offset 0
    // and a frame time of 0.5 give 5.
    double const k = (now - anim_start - static_cast<double>(anim_offset)) / static_cast<double>(element.frame_time);
    // Out-of-range clocks (a zero frame time, a far future) stay at the ends.
    if (!(k > -2147483648.0))
        return k != k ? 0 : INT32_MIN;
    if (k >= 2147483647.0)
        return INT32_MAX;
    // The conversion drops the fraction, so 5.9 gives 5. Converting a double outside the range of
    // the integer type is undefined in C++, which is why both ends are tested first.
    return static_cast<std::int32_t>(k);
}

// ---- Helpers ---------------------------------------------------------------

std::vector<std::uint8_t> shown_text(text::Texts const* texts, std::span<const std::uint8_t> text)
{
    // The text is looked up as a tag when such a table is loaded. Without the table, or without an
    // entry for this text, the text itself is shown.
    if (texts && texts->rera()) {
        if (auto tag = texts->rera()->tag(text))
            return std::move(*tag);
    }
    return { text.begin(), text.end() };
}

std::string play_sound(std::string_view name) { return fmt::format("(PlaySound = {})", name); }

std::string date_of(std::span<const std::uint8_t> save_text)
{
    auto const save = quelvara3_data::save::SaveGame::parse(save_text);
    // Bytes that are not valid UTF-8 do not make this fail; they are replaced, so a date can be
    // shown for any save that parses.
    return quelvara_base::utf8_lossy(as_chars(save.date_and_time));
}

std::vector<std::uint32_t> to_x888(std::span<const std::uint16_t> pixels)
{
    std::vector<std::uint32_t> out(pixels.size());
    std::ranges::transform(pixels, out.begin(), x888_of);
    return out;
}

template<class P>
std::vector<P> stretch(std::span<const P> pixels, std::uint32_t sw, std::uint32_t sh, std::uint32_t tw, std::uint32_t th)
{
    // The target starts at zero, so a place with no source pixel stays 0.
    std::vector<P> out(std::size_t(tw) * th, P(0));
    if (tw == 0 || th == 0)
        return out;
    for (std::uint32_t y = 0; y < th; ++y) {
        // Each target pixel takes one source pixel, found by scaling its position and rounding
        // down; nothing is blended. From 4 rows to 2, target rows 0 and 1 take source rows 0 and
        // 2. The products are made in 64 bits so that large sizes do not overflow.
        std::uint64_t const sy = std::uint64_t(y) * sh / th;
        for (std::uint32_t x = 0; x < tw; ++x) {
            std::uint64_t const sx = std::uint64_t(x) * sw / tw;
            std::uint64_t const at = sy * sw + sx;
            // The sizes and the number of pixels come in separately and may disagree, for instance
            // for a shot without pixels, so the index is tested before reading.
            if (at < pixels.size())
                out[std::size_t(y) * tw + x] = pixels[at];
        }
    }
    return out;
}
// The template's body is in this source file, so the two pixel types are instantiated here for
// callers in other files to link against.
template std::vector<std::uint16_t> stretch(std::span<const std::uint16_t>, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
template std::vector<std::uint32_t> stretch(std::span<const std::uint32_t>, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);

double width_factor(std::int32_t width)
{
    // The menu's measures are made for a width of 1024: 640 / 1024 is 0.625 and 800 / 1024 is
    // 0.78125. Any other width, larger ones included, uses the measures unscaled.
    if (width == 640)
        return 0.625;
    if (width == 800)
        return 0.78125;
    return 1.0;
}

std::array<std::int32_t, 6> slot_layout(std::int32_t width)
{
    constexpr std::array<double, 6> kBase { 540, 436, 200, 240, 20, 90 };
    // Fractions are dropped: a width of 800 gives 421, 340, 156, 187, 15 and 70. set_thumbnails
    // takes entry 2 as the first row's y, entry 3 as the x and entry 5 as the step between rows,
    // so the order must stay.
    double const f = width_factor(width);
    std::array<std::int32_t, 6> out {};
    for (std::size_t i = 0; i < 6; ++i)
        out[i] = static_cast<std::int32_t>(kBase[i] * f); // at most 540: always in range
    return out;
}

namespace {

// A "Datas/..." path as the player finds it in the game's folder.
std::string shown_datas(quelvara3_data::Q3Files const& files, std::string_view path)
{
    constexpr std::string_view kDatas = "Datas/";
    return path.starts_with(kDatas) ? files.shown(path.substr(kDatas.size())) : std::string(path);
}

} // namespace

std::optional<std::vector<std::uint8_t>> read_datas(quelvara3_data::Q3Files const& files, std::string_view path)
{
    auto bytes = files.source()->read(path);
    // A menu file that is there but cannot be read is told; its page or
    // picture is left out, as the original leaves out a missing one.
    if (!bytes) {
        if (auto const reason = quelvara3_data::refusal_of(*files.source(), path))
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown_datas(files, path), quelvara_base::trouble_of(*reason),
                "part of the menus is not shown"));
    }
    // Callers get the same empty result for a missing file and for a refused one; the difference
    // was told above.
    return bytes;
}

std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> thumbnails_of(Shot const& shot,
    quelvara3_data::spr_encode::ThumbEncoder& encoder)
{
    struct Row {
        std::int32_t key;
        std::uint32_t w;
        std::uint32_t h;
    };
    // The key goes into the thumbnail's file name, the other two numbers are the picture's size.
    // The largest must stay first, because save_from_menu keeps the first entry alone for the 2004
    // edition.
    constexpr Row kRows[] = { { 1024, 85, 65 }, { 800, 65, 50 }, { 640, 52, 40 } };
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> out;
    for (auto const& row : kRows) {
        std::vector<std::uint32_t> pixels;
        // A 16-bit shot is shrunk before it is widened to 32 bits, so at most 85 × 65 = 5,525
        // pixels are converted instead of the whole picture.
        if (auto const* p16 = std::get_if<0>(&shot.pixels))
            pixels = to_x888(stretch<std::uint16_t>(*p16, shot.width, shot.height, row.w, row.h));
        else
            pixels = stretch<std::uint32_t>(std::get<1>(shot.pixels), shot.width, shot.height, row.w, row.h);
        for (auto& p : pixels)
            if ((p & 0xF8F8F8) == 0)
                p = 0xFF080808;
        std::vector<std::uint8_t> bytes(quelvara3_data::spr_encode::kMagic.begin(), quelvara3_data::spr_encode::kMagic.end());
        auto const body = encoder.encode(pixels, row.w, row.h, row.w);
        bytes.insert(bytes.end(), body.begin(), body.end());
        out.emplace_back(row.key, std::move(bytes));
    }
    return out;
}

// ---- Pages -----------------------------------------------------------------

std::optional<Page> Page::load_depth(quelvara3_data::Q3Files const& files, std::string_view layout,
    std::optional<std::pair<std::string, std::string>> tooltips, std::int32_t width, std::int32_t height, bool out32)
{
    namespace qvl = quelvara3_data::qvl;
    auto const path = qvl::layout_path(layout);
    if (!path)
        return std::nullopt;
    auto const bytes = read_datas(files, *path);
    if (!bytes)
        return std::nullopt;
    // An empty file is not treated as a missing one: the player is told, and the page is still
    // made.
    if (bytes->empty())
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown_datas(files, *path), quelvara_base::Trouble::Empty,
            "its menu page is shown without its buttons"));
    // The layout is read for one screen size, which is why the pages have to be loaded again when
    // the view changes its size.
    auto parsed = qvl::Layout::parse(*bytes, width, height);
    // Every element of a page closes with "}": a text that ends inside one
    // was cut short. The page keeps the elements read, so that what is left
    // of the menus can still be used.
    if (std::ranges::any_of(parsed.errors, [](qvl::LayoutError const& e) { return e.kind == qvl::LayoutError::Kind::Unclosed; }))
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown_datas(files, *path), quelvara_base::Trouble::Cut,
            "the text ends inside an element; the page lacks the rest of its buttons"));
    // Tips are optional: a path that cannot be formed or a file that cannot be read leaves the
    // page without them, but does not stop it from loading.
    if (tooltips) {
        if (auto const tpath = qvl::tooltip_path(tooltips->first, tooltips->second)) {
            if (auto const tbytes = read_datas(files, *tpath)) {
                if (tbytes->empty())
                    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown_datas(files, *tpath), quelvara_base::Trouble::Empty,
                        "the menu's tips are not shown"));
                auto read = qvl::read_tooltips(*tbytes);
                if (read.unclosed)
                    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown_datas(files, *tpath), quelvara_base::Trouble::Cut,
                        "the text ends inside an element's tips; the rest of the menu's tips are not shown"));
                // Tips read before a cut are still applied, as with the elements of a layout that
                // was cut short.
                parsed.apply_tooltips(read.entries);
            }
        }
    }
    Page page;
    page.name = std::string(layout);
    page.edition_2004 = files.tidefall_source() != nullptr;
    page.items.reserve(parsed.elements.size());
    for (auto& element : parsed.elements) {
        Item item;
        item.element = std::move(element);
        // The kind comes from the element just moved in, and the test for locked buttons below
        // relies on it, so this call must stay between the two.
        item.set_kind_from_element();
        if (item.element.nomspr) {
            // The picture's path depends on the screen width. An item whose picture cannot be had
            // stays in the page with no bank, so its name can still be found.
            if (auto const bpath = qvl::menu_sprite_path(width, *item.element.nomspr)) {
                // A picture's bank cut short is refused and told; the page
                // is shown without it.
                if (auto const bank = read_datas(files, *bpath)) {
                    if (auto parsed = quelvara3_data::spr::parse_whole(*bank, out32))
                        item.bank = std::make_shared<const Bank>(std::move(*parsed));
                    else
                        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown_datas(files, *bpath), parsed.error().trouble,
                            fmt::format("{}; a picture of the menus is not shown", parsed.error().detail)));
                }
            }
        }
        // A lock button that can be neither selected nor clicked counts as locked. Like a slider
        // it begins on its last frame, so with 4 frames the sprite is 3. This follows the loading
        // of the bank, because the number of frames is asked for here.
        bool const locked = (item.kind() == Kind::BtLock || item.kind() == Kind::BtLock1) && !item.element.selectable
            && !item.element.clickable;
        if (item.kind() == Kind::Slider || locked)
            item.sprite = item.frames() - 1;
        page.items.push_back(std::move(item));
    }
    return page;
}

Hit Page::find(std::string_view name) const
{
    // The first item with the name wins if a layout uses it twice. When nothing matches, the index
    // is one past the end, so `found` has to be tested before the index is used.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].element.nomref == name)
            return { true, i };
    return { false, items.size() };
}

Item* Page::item(std::string_view name)
{
    auto const hit = find(name);
    // The pointer leads into the page's item list and is valid until that list changes or the page
    // is replaced. Null means the layout has no such item.
    return hit.found ? &items[hit.index] : nullptr;
}

// ---- The menu system -------------------------------------------------------

Menus::Menus()
    : slot_names(kSlotRows, "...")
    , slot_labels(kSlotRows, "...")
{
}

// The pointer leads into `pages`, which load() replaces as a whole, so it must not be kept across
// a load.
Page* Menus::page_of(std::uint8_t id)
{
    for (auto& [key, p] : pages)
        if (key == id)
            return &p;
    return nullptr;
}

Page const* Menus::page_of(std::uint8_t id) const
{
    for (auto const& [key, p] : pages)
        if (key == id)
            return &p;
    return nullptr;
}

void Menus::load(quelvara3_data::Q3Files const& files, std::int32_t w, std::int32_t h, quelvara3_data::cfg::Config const& config)
{
    // Two settings are at work: the tips follow config.sous_titre, while the language page follows
    // config.install and config.langue, except in the 2004 edition, where its layout is fixed.
    std::string const language = quelvara_base::utf8_lossy(config.sous_titre);
    edition_2004 = files.tidefall_source() != nullptr;
    std::string const langue_page = edition_2004 ? std::string("i_langue_full") : quelvara3_data::qvl::langue_layout(config.install, config.langue);
    // The first two pixel formats count as true colour. The result decides the depth in which
    // every picture of the pages is parsed, and apply_resolution later takes the depth of the new
    // surface from it.
    true_colour = static_cast<std::uint8_t>(config.pixel_format) < 2;
    true_colour_choice = true_colour;
    // The new pages are gathered aside and replace the old ones in a single move once all rows
    // have been tried.
    std::vector<std::pair<std::uint8_t, Page>> loaded;
    unshown.clear();
    for (auto const& row : kPages) {
        std::string const layout = row.layout.empty() ? langue_page : std::string(row.layout);
        std::optional<std::pair<std::string, std::string>> tips;
        if (!row.tooltips.empty())
            tips.emplace(language, std::string(row.tooltips));
        auto p = Page::load_depth(files, layout, std::move(tips), w, h, true_colour);
        // One missing page does not stop the others. It is left out of `pages` and noted with its
        // path as the player knows it, so that Game::tell_unshown_page can name the file when the
        // page is wanted.
        if (!p) {
            quelvara_base::log::warn(kModelLog, "menu\\desc\\{}.qvl missing: page {} not shown", layout, row.id);
            if (auto const path = quelvara3_data::qvl::layout_path(layout))
                unshown.emplace_back(row.id, shown_datas(files, *path));
            continue;
        }
        loaded.emplace_back(row.id, std::move(*p));
    }
    pages = std::move(loaded);
    if (auto* start = page_of(Start))
        start->open = true;
    // Game::menu_pages_ready compares these with the view to decide whether to load again.
    // Negative sizes become 0 so that they do not turn into huge unsigned ones.
    width = static_cast<std::uint64_t>(std::max(w, 0));
    height = static_cast<std::uint64_t>(std::max(h, 0));
    // The 16-bit page picture is there in both depths, the 32-bit one in true colour alone. At
    // 1024 × 768 each holds 786,432 pixels.
    page16.assign(width * height, 0);
    page32.assign(true_colour ? width * height : 0, 0);
    // The page picture was just cleared, so the count must move: menu_frame uses it to tell
    // whether the screen still holds the current picture, and an unchanged count could leave old
    // rows standing.
    ++page_changes;
    kept_picture.forget();
    slots_geometry = slot_layout(w);
}

void Menus::build_list(MenuInput const& input, Events& events)
{
    // The list comes first, because the thumbnails are chosen by the names it puts into
    // slot_names.
    list_saves(input, events);
    set_thumbnails(input, false);
}

void Menus::list_saves(MenuInput const& input, Events& events)
{
    // The text "..." marks a row without a save, and set_thumbnails skips rows by that very text.
    // All rows are reset first so that no deleted save stays listed.
    slot_names.assign(kSlotRows, "...");
    slot_labels.assign(kSlotRows, "...");
    slot_count = 0;
    // The search runs from the highest number down, and slot_count moves on only for saves that
    // exist, so the list has no gaps: with saves 1 and 3, row 0 holds save 3 and row 1 holds save
    // 1.
    for (std::int32_t k = kSlotRows; k >= 1; --k) {
        std::string name = quelvara3_data::save::game_save_name(input.game_slot, k);
        if (!input.host.exists(name, events))
            continue;
        auto const text = input.host.host->read(name);
        // A save that is there but cannot be read keeps its row, with an empty label in place of
        // its date.
        slot_labels[slot_count] = text ? date_of(*text) : std::string();
        slot_names[slot_count] = std::move(name);
        ++slot_count;
    }
}

void Menus::set_thumbnails(MenuInput const& input, bool hide)
{
    Page* load_page = page_of(LoadPage);
    if (!load_page)
        return;
    // Each list page moves on by 5 while 6 rows are shown, so neighbouring pages share one save:
    // page 0 covers places 0 to 5 and page 1 places 5 to 10. A negative page counts as the first.
    std::int64_t const first = std::max<std::int64_t>(0, 5 * std::int64_t(list_page));
    std::int32_t y = slots_geometry[2];
    auto const w = static_cast<std::int32_t>(width);
    for (std::int32_t row = 1; row <= 6; ++row) {
        Item* item = load_page->item(fmt::format("SPR_SAVE{}", row));
        if (!item)
            continue;
        // Rows that have a save are turned on again further down, so after hiding, just the rows
        // without one stay hidden. Without `hide`, such rows keep the state they had.
        if (hide)
            item->element.displayed = false;
        std::int64_t const at = first + row - 1;
        // The last list page can reach past the end of the list; those places count as rows
        // without a save.
        std::string const name = at < kSlotRows ? slot_names[std::size_t(at)] : std::string("...");
        if (name == "...")
            continue;
        std::string const bank_name = "save\\" + name;
        // The element's picture name tells which save the row already shows, so its thumbnail is
        // read only when the row gets another one. The name is set even if no picture was found,
        // which keeps a missing thumbnail from being looked for on each call.
        if (item->element.nomspr != bank_name) {
            std::optional<std::vector<std::uint8_t>> bytes;
            if (input.host.host)
                bytes = input.host.host->thumbnail(w, name);
            // The host's own thumbnail comes first, then one from the game's files. With neither,
            // the row has no bank.
            if (!bytes && input.files) {
                if (auto const path = quelvara3_data::qvl::menu_sprite_path(w, bank_name))
                    bytes = read_datas(*input.files, *path);
            }
            item->bank = parse_bank(bytes, true_colour);
            item->element.nomspr = bank_name;
        }
        // At a width of 800 the pictures have x = 187 and start at y = 156, with 70 between them:
        // 156, 226, 296 and so on.
        item->element.pos[0] = slots_geometry[3];
        item->element.pos[1] = y;
        item->element.displayed = true;
        y += slots_geometry[5];
    }
}

std::int32_t Menus::language_count(std::string_view prefix) const
{
    Page const* p = page_of(Language);
    if (!p)
        return 0;
    std::int32_t n = 0;
    // Counts names numbered from 1 without a gap: with numbers 1, 2 and 4 present the result is 2.
    // The count never goes above kSlotRows.
    while (n < kSlotRows && p->find(fmt::format("{}{}", prefix, n + 1)).found)
        ++n;
    return n;
}

void Menus::language_list(std::string_view prefix, std::string_view item_prefix, std::string_view value,
    std::array<std::string_view, 2> buttons)
{
    Page* p = page_of(Language);
    if (!p)
        return;
    std::int32_t const n = language_count(prefix);
    std::string const key = fmt::format("{}{}_", item_prefix, value);
    // The chosen language is found by the name of its picture and not by its number; the number is
    // taken from its reference name further down.
    auto const chosen = std::ranges::find_if(p->items, [&](Item const& it) { return it.element.nomspr == key; });
    if (chosen == p->items.end()) {
        quelvara_base::log::warn(kModelLog, "menus: no language element {}", key);
        return;
    }
    chosen->sprite = 0;
    // With a single language there is nothing to step to, so both buttons stop taking input.
    if (n == 1) {
        for (auto button : buttons) {
            if (Item* b = p->item(button)) {
                b->element.selectable = false;
                b->element.clickable = false;
            }
        }
        return;
    }
    std::int64_t v = 0;
    std::string_view const nomref = chosen->element.nomref;
    // The number is what follows the prefix in the reference name, so 3 for a name made of the
    // prefix and "3". Text that is not a number counts as 0.
    if (nomref.size() > prefix.size())
        v = static_cast<std::int64_t>(quelvara_base::parse_decimal(nomref.substr(prefix.size()), 1u << 30).value_or(0));
    // Both neighbours wrap around: of 5 languages, number 1 has 5 before it and 2 after it, and
    // number 5 has 4 before it and 1 after it.
    std::int64_t const previous = v >= 2 ? v - 1 : n;
    std::int64_t const next = v + 1 <= n ? v + 1 : 1;
    if (Item* it = p->item(fmt::format("{}{}", prefix, previous)))
        it->sprite = 2;
    // Set after the previous one on purpose of order: with two languages both neighbours are the
    // same item, and it ends with sprite 1.
    if (Item* it = p->item(fmt::format("{}{}", prefix, next)))
        it->sprite = 1;
}

} // namespace quelvara3_engine::menu
