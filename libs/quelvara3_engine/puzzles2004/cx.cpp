// The game's puzzle host: input, time, script, files, sounds, the puzzle
// picture and its way to the screen, films and kept values.
#include "quelvara3_engine/puzzles2004/cx.h"

#include "quelvara2_engine/script/script.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/core/sprites.h"
#include "quelvara3_engine/core/travel.h"
#include "quelvara3_engine/film/stretch.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace quelvara3_engine::puzzles2004 {

namespace {
using quelvara_base::log::Level;
namespace dn = quelvara2_data::defnames;

// The interface bank's pointer sprite.
constexpr std::uint32_t kPointerSprite = 29;
// The file flag of banks laid out as cube faces.
constexpr std::uint32_t kCubeFaces = 2;

// Caps at the largest signed value, so that a huge size does not turn negative in the cast.
std::int32_t side(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }
} // namespace

// The lent script comes first. The result can be null when neither exists, which is why the script
// operations below test it.
quelvara2_engine::script::Script* Cx::script() { return m_script ? m_script : m_game.m_script.get(); }

// ---- Time and input ----

double Cx::clock() { return m_game.m_clock.now; }

float Cx::frame_time() { return m_game.m_clock.frame_time; }

std::pair<std::int32_t, std::int32_t> Cx::pointer() { return { m_game.m_views.pointer.x, m_game.m_views.pointer.y }; }

void Cx::set_pointer(std::int32_t x, std::int32_t y)
{
    m_game.m_views.pointer.x = x;
    m_game.m_views.pointer.y = y;
}

bool Cx::click() { return m_game.m_click; }

void Cx::set_click(bool on) { m_game.m_click = on; }

std::uint8_t Cx::key(std::uint8_t vk) { return m_game.m_puzzles2004.keys[vk]; }

void Cx::srand_time()
{
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits of the seconds, so two calls within one second leave the same seed.
    // The seed belongs to the game, not to the puzzle.
    m_game.m_seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
    trace(fmt::format("srand {}", seconds));
}

std::int32_t Cx::rand() { return m_game.script_rand(); }

// ---- Script ----

std::int32_t Cx::var(std::string_view name)
{
    auto* s = script();
    // No script and no value both read as 0, so a caller cannot tell them from a stored 0.
    return s ? s->var(name).value_or(0) : 0;
}

void Cx::set_var(std::string_view name, std::int32_t value)
{
    trace(fmt::format("var {} {}", name, value));
    // Only names the script's tables define are written; others are dropped. The trace line above
    // is issued either way, so it records the request and not the result.
    if (auto* s = script(); s && s->defnames.id(dn::kVariables, name))
        (void)s->set_var(name, value);
}

std::int32_t Cx::flag(std::size_t n)
{
    auto* s = script();
    // A flag number past the end reads as 0, and set_flag ignores a write to it.
    return s && n < s->flags.size() ? s->flags[n] : 0;
}

void Cx::set_flag(std::size_t n, std::int32_t value)
{
    trace(fmt::format("flag {} {}", n, value));
    if (auto* s = script(); s && n < s->flags.size())
        s->flags[n] = value;
}

bool Cx::in_bag(std::string_view object)
{
    auto* s = script();
    if (!s)
        return false;
    // The bag holds object numbers, so the name is resolved first; an unknown name counts as not
    // carried.
    auto const id = s->defnames.id(dn::kObjects, object);
    if (!id)
        return false;
    return std::ranges::any_of(s->bag, [&](auto const& entry) { return entry.object == static_cast<std::int32_t>(*id); });
}

// ---- Files and sounds ----

BankRef Cx::bank(std::string_view name)
{
    // The bank is parsed for the depth of the game's surface. A missing file and a failed parse
    // end alike, in the warning and a null bank, so callers must allow for null.
    if (auto const bytes = m_game.m_files.read(fmt::format("spr/{}", name))) {
        if (auto parsed = quelvara3_data::spr::Bank::parse(*bytes, m_game.m_surface.is32()))
            return std::make_shared<const quelvara3_data::spr::Bank>(std::move(*parsed));
    }
    m_game.note(Level::Warn, "spr\\{}: not found", name);
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> Cx::read(std::string_view path)
{
    auto bytes = m_game.m_files.read(path);
    if (!bytes)
        return std::nullopt;
    // Copied into a vector that the caller owns.
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The path is also the key under which the sound is found again, so loading, playing and removing
// must all build it the same way.
void Cx::sfx_load(std::string_view name) { (void)m_game.load_sfx_2004(fmt::format("sfx\\{}", name), 0, false); }

void Cx::sfx_play(std::string_view name)
{
    auto const path = fmt::format("sfx\\{}", name);
    // The music tick drops every loaded sound that is not playing, the
    // puzzle's own too: with the fix the sound is loaded again here.
    if (m_game.m_fixes.puzzle_sounds_2004 != 0 && !m_game.m_sound2004.sfx.samples().contains(path))
        (void)m_game.load_sfx_2004(path, 0, false);
    m_game.play_sfx_2004(path);
}

void Cx::sfx_remove(std::string_view name) { m_game.remove_sfx_2004(fmt::format("sfx\\{}", name)); }

// ---- Picture and screen ----

core::px::Surface& Cx::surface()
{
    // The picture is made on first use, at the depth the game's surface has then, and is kept in
    // the game's state, so it outlives this host. Making it also changes what display_size
    // answers.
    auto& state = m_game.m_puzzles2004;
    if (!state.surface)
        state.surface = core::px::Surface::make(m_game.m_surface.is32(), kSurfacePixels);
    return *state.surface;
}

void Cx::draw_pointer()
{
    auto const& bank = m_game.m_interface;
    if (!bank)
        return;
    auto& picture = surface();
    // A bank of the other depth cannot be drawn into this picture, and cube-face banks are laid
    // out differently; in both cases the frame goes without a pointer.
    if (bank->out32() != picture.is32() || (bank->flags() & kCubeFaces) != 0)
        return;
    auto const [x, y] = pointer();
    core::px::on_pixels(picture, [&](auto pixels) {
        auto const target = core::inventory::whole(pixels, kSurfaceWidth, kSurfaceHeight);
        if (target.bottom != 0)
            (void)bank->draw_with(target, true, x, y, kPointerSprite);
    });
}

void Cx::flip()
{
    auto& state = m_game.m_puzzles2004;
    // Equal formats mean that the game's surface has the same pixel type as the picture, so its
    // pointer can be dereferenced below without a test. If they differ, the picture is not copied,
    // but the texts are still flipped.
    if (state.surface && state.surface->format() == m_game.m_surface.format()) {
        auto const w = m_game.m_view_w;
        auto const h = m_game.m_view_h;
        if (auto const* from = state.surface->p16())
            film::stretch_video(*from, kSurfaceWidth, kSurfaceHeight, *m_game.m_surface.p16(), w, h);
        else if (auto const* from32 = state.surface->p32())
            film::stretch_video(*from32, kSurfaceWidth, kSurfaceHeight, *m_game.m_surface.p32(), w, h);
    }
    m_game.flip_texts();
    trace("flip");
}

bool Cx::script_prologue()
{
    // Read before the script runs, so the choice rests on whether a dialogue was open on entry.
    // Only the closing of the interrupt depends on it; the scan runs in either case.
    bool const dialogue = m_game.m_dialog2004.has_value();
    m_game.with_script([&](quelvara2_engine::script::Script& s, core::host::Host& h) {
        if (!dialogue)
            s.close_interrupt(h);
        s.puz_scan_2004(h);
    });
    // Read after the scan, so an end set while the script ran is seen at once; the puzzle's frame
    // must then stop.
    return !m_game.m_puzzles2004.ended;
}

bool Cx::tracing() { return m_game.m_trace.has_value(); }

void Cx::trace(std::string line) { m_game.tr(std::move(line)); }

std::pair<std::int32_t, std::int32_t> Cx::display_size()
{
    // Once the picture exists its size is the answer, before that the size of the view. A puzzle
    // asking in its init can therefore get either.
    if (m_game.m_puzzles2004.surface)
        return { static_cast<std::int32_t>(kSurfaceWidth), static_cast<std::int32_t>(kSurfaceHeight) };
    return { side(m_game.m_view_w), side(m_game.m_view_h) };
}

// ---- Keys and mouse ----

std::uint32_t Cx::key_code() { return static_cast<std::uint32_t>(m_game.m_puzzles2004.key_code); }

// Codes above the signed range are capped, so that key_code does not hand back a wrapped value.
void Cx::set_key_code(std::uint32_t code) { m_game.m_puzzles2004.key_code = static_cast<std::int32_t>(std::min<std::uint32_t>(code, 0x7FFFFFFF)); }

bool Cx::key_ctrl() { return m_game.m_puzzles2004.ctrl != 0; }

bool Cx::right_click() { return m_game.m_right_click; }

void Cx::set_right_click(bool on) { m_game.m_right_click = on; }

float Cx::mouse_dy() { return m_game.m_views.pointer.puzzle_dy; }

void Cx::set_mouse_dy(float dy) { m_game.m_views.pointer.puzzle_dy = dy; }

// ---- Films ----

std::uint64_t Cx::due_ms(std::uint32_t frame, std::uint32_t num, std::uint32_t den)
{
    // Frame 0 would wrap in the subtraction below, and a numerator of 0 would divide by zero.
    if (num == 0 || frame == 0)
        return 0;
    // Frame 1 is due at 0 and frame 26 at 25/1 at 25 * 1000 / 25 = 1000 ms. The 64-bit product
    // leaves room for large frame numbers, and the division rounds down: frame 2 at 15/1 is due at
    // 66 ms.
    return std::uint64_t(frame - 1) * den * 1000 / num;
}

bool Cx::film_start(std::string_view name, std::int32_t fps, std::span<const std::string> banks)
{
    auto& state = m_game.m_puzzles2004;
    bool const is32 = m_game.m_surface.is32();
    std::vector<core::travel::BankRef> loaded;
    for (auto const& bank_name : banks) {
        std::optional<quelvara3_data::spr::Bank> bank;
        if (auto const bytes = m_game.m_files.read(fmt::format("spf/{}", bank_name))) {
            if (auto parsed = quelvara3_data::spr::Bank::parse(*bytes, is32))
                bank = std::move(*parsed);
        }
        // A missing bank costs only its sprites: it is reported and skipped, and the film still
        // starts.
        if (!bank) {
            m_game.note(Level::Warn, "spf\\{}: not found", bank_name);
            continue;
        }
        loaded.push_back(std::make_shared<const quelvara3_data::spr::Bank>(std::move(*bank)));
    }
    // The earlier film goes before the checks, so a failed start leaves no film at all rather than
    // the old one.
    state.film.reset();
    // The rate is only checked here; film_draw takes its timing from the rate stored in the film
    // itself.
    if (fps != 25 && fps != 15) {
        m_game.note(Level::Warn, "QvlBink_start({}): frame rate incorrect (p_Fps={}).", name, fps);
        return false;
    }
    auto bytes = m_game.m_files.read(fmt::format("binktraj/{}", name));
    if (!bytes) {
        m_game.note(Level::Warn, "QvlBink_start({}): cinematique introuvable", name);
        return false;
    }
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
    // The present clock becomes the film's start, from which film_draw measures when each frame is
    // due.
    auto film = film2004::Film::open(std::string(name), std::move(shared), is32, clock());
    if (!film) {
        m_game.note(Level::Warn, "QvlBink_start - Trajectoire non ouverte : {} ({})", name, quelvara3_data::bink::message(film.error()));
        return false;
    }
    std::string joined;
    for (std::size_t i = 0; i < banks.size(); ++i) {
        if (i != 0)
            joined += ',';
        // Lists the banks asked for, including those that were not found.
        joined += banks[i];
    }
    trace(fmt::format("film {} {}", name, joined));
    state.film.emplace(tidefall2004::FilmPlaying { std::move(*film), std::move(loaded), {}, std::nullopt });
    return true;
}

std::int32_t Cx::film_frame_num()
{
    auto const& film = m_game.m_puzzles2004.film;
    // -1 stands for "no film", which no real frame number can be, as those are capped to the
    // positive range.
    return film ? static_cast<std::int32_t>(std::min<std::uint32_t>(film->film.frame(), 0x7FFFFFFF)) : -1;
}

std::int32_t Cx::film_frames()
{
    auto const& film = m_game.m_puzzles2004.film;
    return film ? static_cast<std::int32_t>(std::min<std::uint32_t>(film->film.frame_count(), 0x7FFFFFFF)) : -1;
}

bool Cx::film_draw()
{
    auto& state = m_game.m_puzzles2004;
    if (!state.film)
        return false;
    auto& playing = *state.film;
    auto& film = playing.film;
    double const ms = (clock() - film.start()) * 1000.0;
    // A clock behind the start gives a negative time, which counts as 0.
    std::uint64_t const elapsed = ms > 0.0 ? quelvara_base::saturate_cast<std::uint64_t>(ms) : 0;
    // Not due yet: nothing is drawn and the caller tries again later. False also covers no film
    // and a failed decode, so it does not by itself mean the film is over.
    if (elapsed < due_ms(film.base() + film.frame(), film.fps_num(), film.fps_den()))
        return false;
    // A frame already decoded is not decoded again, so drawing it twice without film_next is
    // possible.
    if (!film.decoded() && !film.do_frame())
        return false;
    auto& picture = surface();
    std::uint32_t const w = film.width();
    std::uint32_t const h = film.height();
    // Centres the film vertically: 400 rows in a picture of 600 start at row 100. A taller film
    // starts at the top and loses its lower rows; a wider one loses its right side.
    std::size_t const top = h <= kSurfaceHeight ? (kSurfaceHeight - h) / 2 : 0;
    std::size_t const rows = std::min<std::size_t>(h, kSurfaceHeight - top);
    std::size_t const columns = std::min<std::size_t>(w, kSurfaceWidth);
    auto copy = [&](auto source, auto& target) {
        // Too few pixels for the stated size would be read past their end, so the copy is skipped
        // and the picture keeps what it had.
        if (source.size() < std::size_t(w) * h)
            return;
        for (std::size_t r = 0; r < rows; ++r)
            std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(r * w), columns,
                target.begin() + static_cast<std::ptrdiff_t>((top + r) * kSurfaceWidth));
    };
    if (auto* p16 = picture.p16()) {
        copy(film.pixels16(), *p16);
        // The sprites go on after the copy, which would otherwise cover them, and are chosen by
        // the film's current frame.
        core::travel::draw_transition_sprites(std::span<std::uint16_t>(*p16), kSurfaceWidth, kSurfaceHeight, playing.banks, film.frame());
    } else if (auto* p32 = picture.p32()) {
        copy(film.pixels32(), *p32);
        core::travel::draw_transition_sprites(std::span<std::uint32_t>(*p32), kSurfaceWidth, kSurfaceHeight, playing.banks, film.frame());
    }
    return true;
}

bool Cx::film_next()
{
    auto& film = m_game.m_puzzles2004.film;
    if (!film)
        return false;
    if (film->film.advance())
        return true;
    // At the end the script is told the last frame number. The film itself stays in place until
    // film_close or the next film_start.
    set_var("NUMFRAMEVIDEO", static_cast<std::int32_t>(std::min<std::uint32_t>(film->film.frame(), 0x7FFFFFFF)));
    return false;
}

void Cx::film_close() { m_game.m_puzzles2004.film.reset(); }

// ---- Kept values ----

std::optional<std::int32_t> Cx::kept(std::string_view name)
{
    auto const& kept = m_game.m_puzzles2004.kept;
    auto const it = kept.find(name);
    // An empty result sets a name never kept apart from one kept as 0.
    if (it == kept.end())
        return std::nullopt;
    return it->second;
}

// Overwrites an earlier value of the same name. The values lie in the game's state, so they are
// still there for the next host.
void Cx::keep(std::string_view name, std::int32_t value) { m_game.m_puzzles2004.kept.insert_or_assign(std::string(name), value); }

// The text goes in as an argument and not as the format, so braces in it are printed as they are.
void Cx::warn(std::string text) { m_game.note(Level::Warn, "{}", text); }

} // namespace quelvara3_engine::puzzles2004
