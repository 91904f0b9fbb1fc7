#include "quelvara3_engine/quelvara5/play.h"

#include "quelvara_base/log.h"

namespace quelvara3_engine::quelvara5_play {

// The play loop is not built yet: creating it fails with a clear text.
struct Play::Impl { };

Play::Play() : m_impl(std::make_unique<Impl>()) { }
Play::~Play() = default;

std::expected<std::unique_ptr<Play>, std::string> Play::create(quelvara_data::SharedSource, std::string_view, std::optional<core::Audio>)
{
    return std::unexpected(std::string("Hollowmere's play loop is not built yet"));
}

void Play::set_save_dir(std::optional<std::filesystem::path>) { }
void Play::set_saves(quelvara5_script::saves::SharedSaveFiles) { }
void Play::set_fixes(Fixes) { }
void Play::set_utc_offset(std::int64_t) { }
void Play::boot() { }
void Play::new_game() { }
void Play::update(double) { }
void Play::skip() { }
void Play::drop_audio() { }
void Play::render(std::span<std::uint32_t>) { }
bool Play::render_cached(std::span<std::uint32_t>, PictureCache&) { return false; }
void Play::space() { }
void Play::escape() { }
void Play::right_press() { }
void Play::other_press() { }
void Play::left_press() { }
void Play::set_buttons(bool, bool) { }
void Play::wheel_moved() { }
void Play::add_motion(float, float) { }
void Play::mouse_at(std::int32_t, std::int32_t) { }
void Play::mouse_by(std::int32_t, std::int32_t) { }
std::uint32_t Play::state() const { return kStateStopped; }
bool Play::idle_in_play() const { return false; }
bool Play::film_playing() const { return false; }
bool Play::logos_playing() const { return false; }
std::optional<std::pair<std::string, std::int32_t>> Play::address() const { return std::nullopt; }

} // namespace quelvara3_engine::quelvara5_play
