// The tools page (four volume sliders), the options page (smoothing, pixel
// format, screen size, texture size, subtitles, cursor, mouse inversion) and
// the language page (the text and subtitle language choosers). They read
// their state from the configuration on entry and write the player's
// changes into it at once; the game carries them out from the events.
#include "quelvara3_engine/menu/pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::menu {

namespace {

// The screen sizes of the options page's choices 0 to 2.
constexpr std::array<std::array<std::int32_t, 2>, 3> kSizes { { { 640, 480 }, { 800, 600 }, { 1024, 768 } } };
// The 2004 sliders' steps: volume × 0.15 in, step × 20/3 out (the single
// precision values nearest them).
constexpr float kVolumeToStep2004 = 0.15f;
// Widened to double so that the product is not rounded up before truncation: step 3 gives
// 19.9999995 and so 19, where a single precision product would round to 20.
constexpr double kStepToVolume2004 = static_cast<double>(6.6666665f);

// Five volume points a step, held to 0..99, so step 20 gives 99 instead of 100. The product is
// taken in 64 bits, so a large step cannot overflow before the clamp. The way back is volume / 5,
// which turns 99 into step 19.
std::int32_t volume_of_step(std::int32_t step) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(step) * 5, 0, 99)); }

// Truncates toward zero, then clamps while still a double, so the cast only ever sees 0 to 99.
// Step 10 gives 66 and step 15 gives 99.
std::int32_t volume_of_step_2004(std::int32_t step)
{
    double const v = std::trunc(static_cast<double>(step) * kStepToVolume2004);
    return static_cast<std::int32_t>(std::clamp(v, 0.0, 99.0));
}

// Truncates as well, so it is not an exact inverse of volume_of_step_2004: volume 99 is 14.85 and
// shows as step 14, and volume 19 is 2.85 and shows as step 2.
std::int32_t step_of_volume_2004(std::int32_t volume)
{
    // At most 99 × 0.15 in magnitude for the file's volumes; wider values stay in range.
    float const step = static_cast<float>(volume) * kVolumeToStep2004;
    // The upper bound is the largest float below 2^31. INT32_MAX itself would round up to 2^31 as
    // a float, and casting that to int32 is undefined.
    return static_cast<std::int32_t>(std::clamp(std::trunc(step), -2147483648.0f, 2147483520.0f));
}

// A null page or a name the page lacks is passed over silently, so callers hand in page_of's
// result unchecked.
void set_sprite(Page* p, std::string_view name, std::int32_t sprite)
{
    if (Item* it = p ? p->item(name) : nullptr)
        it->sprite = sprite;
}

void set_usable(Item& it, bool usable)
{
    it.element.selectable = usable;
    it.element.clickable = usable;
}

// A pair of exclusive buttons: the chosen one stands on its last sprite and
// cannot be clicked, the other is offered on sprite 0.
void choose(Page* p, std::string_view chosen, std::string_view offered)
{
    if (!p)
        return;
    // The two buttons are looked up separately, so a page that has just one of them still gets
    // that one set.
    if (Item* it = p->item(chosen)) {
        it->sprite = it->frames() - 1;
        set_usable(*it, false);
    }
    if (Item* it = p->item(offered)) {
        it->sprite = 0;
        set_usable(*it, true);
    }
}

} // namespace

// ---- Tools page ----------------------------------------------------------------

void Menus::tools_page(MenuInput& input, Events& events)
{
    // May be null. The page then still opens and runs, but the sliders are not preset and no
    // volume is stored.
    auto* config = input.config;
    // Entry step, repeated on each call until page_ready is set; what stands before the wait must
    // therefore bear being run again.
    if (!page_ready) {
        Page* p = page_of(Tools);
        if (!edition_2004) {
            set_open(Main, false);
            set_open(Tools, false);
            if (config) {
                // Integer division matching volume_of_step: volume 47 shows as step 9, which
                // stands for 45.
                set_sprite(p, "SL_VOICE", config->voices_volume / 5);
                set_sprite(p, "SL_SFX", config->sfx_volume / 5);
                set_sprite(p, "SL_MUSIC", config->music_volume / 5);
                set_sprite(p, "SL_MASTER", config->global_volume / 5);
            }
            if (wait_for_lead(Main, "BT_OUTIL", input))
                return;
            // Set only once the wait is over; setting it earlier would skip the reopening of both
            // pages below.
            page_ready = true;
            set_open(Main, true);
            set_open(Tools, true);
            click_epilogue(Main);
            return;
        }
        if (config) {
            set_sprite(p, "SL_VOICE", step_of_volume_2004(config->voices_volume));
            set_sprite(p, "SL_SFX", step_of_volume_2004(config->sfx_volume));
            set_sprite(p, "SL_MUSIC", step_of_volume_2004(config->music_volume));
            set_sprite(p, "SL_MASTER", step_of_volume_2004(config->global_volume));
        }
        page_ready = true;
        set_open(Main, true);
        set_open(Tools, true);
        // The 2004 page goes on with its active step in the same frame.
    }

    // The third argument is true on this page and false on the options and language pages, which
    // do not read the drag result.
    Result const r = run(Tools, input, true, events);
    Page* p = page_of(Tools);
    if (!p)
        return;
    if (r.dragged) {
        if (r.drag_index >= p->items.size())
            return;
        Item const& slider = p->items[r.drag_index];
        // A view into the item's own name, valid only while the page's items stay untouched.
        std::string_view const name = slider.element.nomref;
        std::int32_t const s = slider.sprite;
        bool const named = name == "SL_MASTER" || name == "SL_MUSIC" || name == "SL_VOICE" || name == "SL_SFX";
        if (!named)
            return;
        // The event carries the raw slider step, not a volume, and the configuration is left alone
        // here; the flag tells master from music.
        if (edition_2004 && (name == "SL_MASTER" || name == "SL_MUSIC")) {
            // The game sets these two from the event.
            events.push_back(ev::MusicVolume { s, name == "SL_MASTER" });
        } else if (config) {
            std::int32_t const volume = edition_2004 ? volume_of_step_2004(s) : volume_of_step(s);
            if (name == "SL_MASTER")
                config->global_volume = volume;
            else if (name == "SL_MUSIC")
                config->music_volume = volume;
            else if (name == "SL_VOICE")
                config->voices_volume = volume;
            else
                config->sfx_volume = volume;
        }
        // Queued after the configuration or the MusicVolume event holds the new value, and sent
        // even without a configuration.
        events.push_back(ev::Volumes {});
        p->clear_pressed();
        return;
    }
    // The index is checked before the item is read, so the order of these conditions matters.
    if (r.clicked && r.click_index < p->items.size() && p->items[r.click_index].element.nomref == "BT_BACK") {
        switch_to(Main);
        p->tooltip.reset();
    }
    click_epilogue(Tools);
}

// ---- Options page --------------------------------------------------------------

void Menus::options_page(MenuInput& input, Events& events)
{
    auto* config = input.config;
    if (!page_ready) {
        if (!edition_2004) {
            set_open(Main, false);
            set_open(OptionsPage, false);
            if (wait_for_lead(Main, "BT_OPTION", input))
                return;
        }
        page_ready = true;
        set_open(Main, true);
        set_open(OptionsPage, true);
        click_epilogue(Main);
        // A size picked on an earlier visit must not be applied when this one ends.
        resolution_choice = kNoResolution;
        Page* p = page_of(OptionsPage);
        if (config) {
            if (config->smooth)
                choose(p, "BT_SMOOTH", "BT_NOSMOOTH");
            else
                choose(p, "BT_NOSMOOTH", "BT_SMOOTH");
            // Formats are compared by number: 2 and above show 16 bits as chosen, 0 and 1 show 32
            // bits.
            if (static_cast<std::uint8_t>(config->pixel_format) >= 2)
                choose(p, "BT_16BITS", "BT_32BITS");
            else
                choose(p, "BT_32BITS", "BT_16BITS");
        }
        if (!edition_2004) {
            // For a width other than these three the button keeps the sprite it has.
            if (width == 1024)
                set_sprite(p, "BT_RESOLUTION", 2);
            else if (width == 800)
                set_sprite(p, "BT_RESOLUTION", 1);
            else if (width == 640)
                set_sprite(p, "BT_RESOLUTION", 0);
        }
        display_changed = false;
        true_colour_choice = true_colour;
        if (config) {
            // Sprite 2 stands for on and 0 for off; the click handling below reads any sprite but
            // 0 as on.
            set_sprite(p, "BT_VISEUR", config->cursor ? 2 : 0);
            set_sprite(p, "BT_SOURIS", config->invert_mouse_y ? 2 : 0);
            set_sprite(p, "BT_TITRE", config->sub_title_on ? 2 : 0);
            set_sprite(p, "BT_TEXTURE", config->warp_res == 512 ? 0 : 2);
            // A CD installation has only the small cubes and may change its language.
            if (!edition_2004 && config->install == "CD" && p) {
                if (Item* led = p->item("LED_text"))
                    set_usable(*led, false);
                // Has to follow the general BT_TEXTURE line above, which would otherwise put the
                // button back on sprite 2 for a configuration that held another size than 512.
                if (Item* texture = p->item("BT_TEXTURE")) {
                    texture->sprite = 0;
                    set_usable(*texture, false);
                }
                config->warp_res = 512;
                if (Item* langue = p->item("BT_LANGUE"))
                    set_usable(*langue, true);
            }
        }
        // In both editions entry takes up the whole call; clicks are handled from the next one.
        return;
    }

    Result const r = run(OptionsPage, input, false, events);
    Page* p = page_of(OptionsPage);
    if (!p || !r.clicked || r.click_index >= p->items.size()) {
        click_epilogue(OptionsPage);
        return;
    }
    // Name and sprite are copied before any branch switches pages or changes state.
    std::string const name = p->items[r.click_index].element.nomref;
    std::int32_t const s = p->items[r.click_index].sprite;
    if (name == "BT_BACK") {
        switch_to(Main);
        p->tooltip.reset();
        click_epilogue(OptionsPage);
        if (!edition_2004) {
            // Display changes are gathered while the page is open and sent as one event on
            // leaving. The present size is the default, so a change of pixel format alone at 800
            // by 600 sends 800 by 600 again. This relies on kNoResolution not being below 3, or it
            // would pick a size from the table.
            if (resolution_choice != kNoResolution || display_changed) {
                std::array<std::int32_t, 2> size { static_cast<std::int32_t>(std::min<std::uint64_t>(width, INT32_MAX)),
                    static_cast<std::int32_t>(std::min<std::uint64_t>(height, INT32_MAX)) };
                if (resolution_choice < kSizes.size())
                    size = kSizes[resolution_choice];
                events.push_back(ev::Resolution { size[0], size[1] });
                resolution_choice = kNoResolution;
                display_changed = false;
            }
        } else if (display_changed) {
            // This edition does not handle BT_RESOLUTION, so the present size is what goes out.
            events.push_back(ev::Resolution { static_cast<std::int32_t>(std::min<std::uint64_t>(width, INT32_MAX)),
                static_cast<std::int32_t>(std::min<std::uint64_t>(height, INT32_MAX)) });
            display_changed = false;
            reenter_view = true;
        }
        // click_epilogue has already run above for this click; falling through would run it a
        // second time.
        return;
    }
    if (name == "BT_TITRE" || name == "BT_VISEUR" || name == "BT_SOURIS") {
        if (config) {
            bool& field = name == "BT_TITRE" ? config->sub_title_on : name == "BT_VISEUR" ? config->cursor : config->invert_mouse_y;
            field = s != 0;
            events.push_back(ev::Options {});
        }
    } else if (name == "BT_SMOOTH" || name == "BT_NOSMOOTH") {
        // Either button toggles the switch, whatever its state.
        if (config) {
            config->smooth = !config->smooth;
            events.push_back(ev::Options {});
        }
    } else if (name == "BT_16BITS" || name == "BT_32BITS") {
        // Only noted here; display_changed makes BT_BACK send the Resolution event.
        true_colour_choice = name == "BT_32BITS";
        display_changed = true;
    } else if (name == "BT_LANGUE") {
        switch_to(Language);
    } else if (name == "BT_TEXTURE" && !edition_2004) {
        if (config) {
            // Texture size and screen size are set as a pair: 1024 with 800 by 600, or 512 with
            // 640 by 480.
            config->warp_res = s != 0 ? 1024 : 512;
            config->screen_size = s != 0 ? std::array<std::int32_t, 2> { 800, 600 } : std::array<std::int32_t, 2> { 640, 480 };
            display_changed = true;
            events.push_back(ev::Options {});
        }
    } else if (name == "BT_RESOLUTION" && !edition_2004) {
        // As unsigned, a negative sprite becomes a large number and fails the test below, so the
        // table is indexed with 0 to 2 only.
        auto const u = static_cast<std::uint32_t>(s);
        if (u > 2)
            resolution_choice = u & 0xFFFF;
        else if (width != static_cast<std::uint64_t>(kSizes[u][0]))
            resolution_choice = u;
        else
            resolution_choice = kNoResolution;
    }
    click_epilogue(OptionsPage);
}

// ---- Language page -------------------------------------------------------------

void Menus::language_page(MenuInput& input, Events& events)
{
    if (!page_ready) {
        if (wait_for_lead(OptionsPage, "BT_LANGUE", input))
            return;
        page_ready = true;
        if (Page* p = page_of(Language)) {
            for (std::string_view prefix : { std::string_view("LANGUE"), std::string_view("SOUSTITRE") }) {
                // Every numbered item of both lists, such as LANGUE1 or SOUSTITRE2, is put on
                // sprite 5 before language_list is called for either list.
                std::int32_t const n = language_count(prefix);
                for (std::int32_t i = 1; i <= n; ++i) {
                    std::string const name = fmt::format("{}{}", prefix, i);
                    for (auto& it : p->items)
                        if (it.element.nomref == name)
                            it.sprite = 5;
                }
            }
        }
        std::string const langue = input.config ? input.config->langue : std::string();
        std::string const sous_titre = input.config ? input.config->sous_titre : std::string();
        language_list("LANGUE", "lan_", langue, { "BT_LG_UP", "BT_LG_DN" });
        language_list("SOUSTITRE", "st_", sous_titre, { "BT_ST_UP", "BT_ST_DN" });
        click_epilogue(Language);
        set_open(Language, true);
        return;
    }

    Result const r = run(Language, input, false, events);
    Page* p = page_of(Language);
    if (!p)
        return;
    // Both lamps go back to sprite 0 on a frame without a valid click.
    if (!r.clicked || r.click_index >= p->items.size()) {
        set_sprite(p, "LED_LG", 0);
        set_sprite(p, "LED_ST", 0);
    } else if (p->items[r.click_index].element.nomref == "BT_BACK") {
        // Sent on every return through BT_BACK, whether or not a language was chosen.
        events.push_back(ev::LanguageChanged {});
        // The options page resumes as it was, without its entry step.
        page = OptionsPage;
        // With page_ready already true, options_page skips the entry step that would reset
        // resolution_choice and display_changed, so display changes made before visiting this page
        // are still sent on leaving the options.
        page_ready = true;
        p->tooltip.reset();
    }
    click_epilogue(Language);
}

} // namespace quelvara3_engine::menu
