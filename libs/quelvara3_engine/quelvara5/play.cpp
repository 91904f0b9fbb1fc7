// Game 5's play loop: building the game over its files, the logo films at
// boot, and the frame that moves input, requests and flags between the game
// manager, the stage and the menus in a fixed order.
#include "quelvara3_engine/quelvara5/play.h"
#include "quelvara3_engine/quelvara5/game_files.h"

#include "quelvara3_engine/quelvara5/play_impl.h"
#include "quelvara3_engine/quelvara5/texts.h"

#include "quelvara_base/log.h"
#include "quelvara_data/system_fonts.h"

namespace quelvara3_engine::quelvara5_play {

namespace game = quelvara5_script::game;

// ---------------------------------------------------------------------------
// Construction

Play::Play() : m_impl(std::make_unique<Impl>()) { }
Play::~Play() = default;

std::expected<std::unique_ptr<Play>, std::string> Play::create(quelvara_data::SharedSource source, std::string_view language,
    std::optional<core::Audio> audio)
{
    // The constructor is private, so std::make_unique could not reach it. From here the half-built
    // Play is owned: when the game manager fails below, the early return destroys it with
    // everything set up so far.
    std::unique_ptr<Play> play(new Play());
    Impl& p = *play->m_impl;
    p.source = source;
    p.audio = audio;
    p.menus.emplace(source, language);
    p.fonts = std::make_shared<quelvara5_fonts::Fonts const>(
        quelvara5_fonts::Fonts::load_with(*source, language, quelvara_data::system_fonts::system_font_file));

    auto stage = std::make_shared<Stage>(source);
    stage->set_fonts(p.fonts);
    stage->set_language(std::string(language));
    if (audio)
        stage->set_audio(*audio);
    namespace texts = quelvara5_texts;
    // Without them the dialogues and films go on wordless: a file that is
    // there but cannot be used is told.
    if (auto dialogs = read_text_told(*source, texts::dialogs_path(language), "the dialogues show no subtitles", texts::Dialogs::parse))
        stage->set_dialogs(std::move(*dialogs));
    if (auto subtitles = read_text_told(*source, texts::kinematic_subtitles_path(language), "the films show no subtitles",
            texts::KinematicSubtitles::parse))
        stage->set_film_subtitles(std::move(*subtitles));
    // The same stage is kept twice: as the concrete object in stage_object, and inside the cell
    // through which the game manager reaches it.
    p.stage_object = stage;
    p.cell = engine::EngineHandle(stage);

    // The manager is created over a stage that already has its fonts, language, audio and texts.
    // Its failure is the one that makes create return an error; missing texts only leave lines
    // without words.
    auto made = game::Game::create(p.cell);
    if (!made)
        return std::unexpected(made.error().fmt());
    p.game.emplace(std::move(*made));
    p.cursor = PlayCursor(*source);
    return play;
}

// ---------------------------------------------------------------------------
// Set-up

void Play::set_save_dir(std::optional<std::filesystem::path> folder, quelvara5_script::saves::DirSaves::FailureReport report)
{
    if (!folder) {
        // With no folder a null store goes to the menus and the stage alike, replacing whatever
        // store they had.
        set_saves(nullptr);
        return;
    }
    set_saves(std::make_shared<quelvara5_script::saves::DirSaves>(std::move(*folder), std::move(report)));
}

void Play::set_saves(quelvara5_script::saves::SharedSaveFiles saves)
{
    // The menus take a copy first and the stage gets the moved pointer. The other way round, the
    // menus would be handed a null store.
    m_impl->menus->set_saves(saves);
    m_impl->stage()->set_saves(std::move(saves));
}

void Play::set_fixes(Fixes fixes) { m_impl->stage()->set_fixes(fixes); }

void Play::set_utc_offset(std::int64_t seconds) { m_impl->menus->set_utc_offset(seconds); }

void Play::boot()
{
    // The list is used as a stack: next_logo takes names from the back, so the last name plays
    // first.
    m_impl->logos = { "Logo_VKR", "Logo_Corvane" };
    m_impl->logos_playing = true;
    m_impl->next_logo();
}

void Play::Impl::next_logo()
{
    // A film that does not start is passed over at once. When the list runs out, or when nothing
    // in it starts, control falls through to opening the menu, so boot ends at the title page
    // either way.
    while (!logos.empty()) {
        std::string const name = std::move(logos.back());
        logos.pop_back();
        auto s = stage();
        if (s->video_play(name))
            return; // the film fills the picture as it starts
    }
    logos_playing = false;
    menus->request(quelvara5_menu::kEnter);
    game->open_menu();
}

void Play::new_game() { m_impl->game->new_game(); }

// ---------------------------------------------------------------------------
// The frame

void Play::update(double dt) { m_impl->update(dt); }

// Steps sprites and music for one frame, in three cases. In a dialogue without a film the music
// steps first and does not depend on the sprites. In plain play the sprites step first, and the
// music follows only if sprites_step returns true. Under a film, or when the sprites are held,
// only the music steps.
void Play::Impl::stage_step(double dt, bool step_sprites, double sprite_time)
{
    auto s = stage();
    bool const film = s->film().film.has_value();
    if (s->dialog() && !film) {
        s->music_update(dt);
        if (step_sprites)
            s->sprites_step(sprite_time);
    } else if (!film && step_sprites) {
        if (s->sprites_step(sprite_time))
            s->music_update(dt);
    } else {
        s->music_update(dt);
    }
}

void Play::Impl::update(double dt)
{
    // While the logos run, the game manager and the menus are not stepped. Input gathered since
    // the last frame is thrown away, so a click made during a logo does not act on the title page
    // later.
    if (logos_playing) {
        wheel = false;
        motion = {};
        presses = plain_presses = 0;
        stage()->update_start(dt, false);
        stage_step(dt, true, dt);
        bool const done = stage()->take_waited_done();
        // The wait can be over while a film is still up, so both are checked before the next logo
        // is taken.
        if (done && !film_playing())
            next_logo();
        return;
    }

    game->fov = stage()->camera_state().fov;
    // Taken once, before menus and scripts run, and used for the free look, the stage update and
    // the scene click. A click therefore counts only if play was already idle when the frame
    // began.
    bool const look = idle_in_play();
    // The input gathered between frames is taken and cleared in one go, so each movement or press
    // serves a single frame.
    wheel_now = std::exchange(wheel, false);
    auto const [mx, my] = std::exchange(motion, {});
    std::uint64_t const frame_presses = std::exchange(presses, 0);
    std::uint64_t const frame_plain = std::exchange(plain_presses, 0);

    if (look && (mx != 0.0f || my != 0.0f || wheel_now))
        free_look(dt, mx, my);
    take_menu_requests();

    bool scene_runs = true;
    bool sprites_by_default = true;
    quelvara5_menu::Menu const* page = menus->menu();
    // The cases are tried in order and at most one runs: an open menu, then a page that is
    // closing, then the poker table. While a page closes, the scene is stepped only when
    // menus_step answers NextPage, and its sprites stand still by default.
    if (game->state() == kStateMenu && !busy()) {
        std::tie(scene_runs, sprites_by_default) = menu_frame(dt, frame_presses, frame_plain);
    } else if (page && page->closing) {
        scene_runs = menus_step(dt) == quelvara5_menu::MenuStep::NextPage;
        sprites_by_default = false;
    } else if (poker) {
        auto const [x, y] = menus->cursor();
        poker->set_last_seen({ x, y });
    }

    // Every left press is a click of its own here, even with the right button held: three presses
    // in a frame make three dialog_click calls.
    if (dialog_running())
        for (std::uint64_t i = 0; i < frame_presses; ++i)
            stage()->dialog_click();
    stage()->update_start(dt, look);
    // Asked after the stage's update and before the manager's, so a wait that has ended is
    // reported to the manager before it updates in this same frame.
    if (stage()->take_waited_done())
        game->finish_wait();

    // Needs a press made without the right button and something under the pointer. However many
    // such presses the frame holds, one click is sent.
    if (look && frame_plain != 0 && hover) {
        if (auto const* zone = std::get_if<HoverZone>(&*hover))
            (void)game->click_zone(double(zone->id), zone->name);
        else if (auto const* sprite = std::get_if<HoverSprite>(&*hover))
            (void)game->click_sprite(sprite->object, sprite->animation);
    }
    game->update(dt);
    // A script's load of a damaged autosave is met as the rescue entry's.
    if (game->take_autoslot_refused())
        if (auto const& saves = menus->saves())
            quelvara5_menu::keep_damaged_save(*saves, "autoslot", game->last_load_damage());
    cursor_after_step(dt);

    bool step_sprites = sprites_by_default;
    double sprite_time = dt;
    // A decision left in sprite_step overrides the default for one frame, then is cleared. With
    // {true, 0.5} the sprites step by 0.5 s whatever dt is; with {false, 0.5} they hold.
    if (auto decision = std::exchange(game->sprite_step, std::nullopt)) {
        step_sprites = decision->first;
        sprite_time = decision->second;
    }
    if (scene_runs)
        stage_step(dt, step_sprites, sprite_time);

    // Idleness is asked again because the manager's update may have started something. The sprites
    // may also have moved in stage_step, so the pick is repeated, and a hit replaces the cursor
    // chosen by cursor_after_step.
    if (idle_in_play() && hover && std::holds_alternative<HoverSprite>(*hover)) {
        auto const [found, kind] = pick_sprite();
        if (found) {
            cursor_shown = true;
            cursor_kind = kind;
        }
    }
    inventory_guard = false;
}

void Play::skip()
{
    auto s = m_impl->stage();
    if (s->film().film)
        s->end_film();
}

void Play::drop_audio()
{
    // Both the loop's own handle and the stage's must go, as create gave each of them one.
    m_impl->audio.reset();
    m_impl->stage()->drop_audio();
}

// ---------------------------------------------------------------------------
// What hosts read

std::uint32_t Play::state() const { return m_impl->game->state(); }
bool Play::idle_in_play() const { return m_impl->idle_in_play(); }
bool Play::film_playing() const { return m_impl->film_playing(); }
bool Play::logos_playing() const { return m_impl->logos_playing; }
std::optional<std::pair<std::string, std::int32_t>> Play::address() const { return m_impl->stage()->address(); }

std::optional<ScriptFault> Play::view_fault() const { return m_impl->stage()->view_fault(); }

std::optional<ScriptFault> Play::stop_fault() const
{
    auto const& game = *m_impl->game;
    // The stopped state alone is not enough, since it is also reached without an error.
    if (game.state() != kStateStopped || !game.stopped_on_error())
        return std::nullopt;
    // The error that stopped the manager is the last one the stage heard of.
    return m_impl->stage()->last_script_fault().value_or(ScriptFault { "the game's scripts", "an uncaught script error" });
}

} // namespace quelvara3_engine::quelvara5_play
