// The spider web's frame: every creature placed and drawn inside the
// panorama, the click zones rebuilt from where they stand, and the end of a
// catch once its animation has played.
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/engine/puzzles/web/web.h"

namespace quelvara2_engine::engine {

void Engine::web_draw(std::optional<std::span<std::uint16_t>> frame)
{
    if (puzzle_key() != puzzles::kKeyWeb)
        return;
    // The models are drawn into the frame once the panorama's model
    // renderer is in the build; the web's places, zones and catch run now.
    (void)frame;
    with_web([](web::Web& w, web::WebHost& host) { w.draw(host); });
}

namespace web {

void Web::draw_slot(Slot, bool) { }

void Web::draw(WebHost& host)
{
    if (!active)
        return;
    std::uint8_t const fpu = host.fpu();
    std::int32_t const view = host.view();
    for (std::size_t i = 0; i < creatures.size(); ++i) {
        put_at(fpu, view, true, i);
        Creature const& c = creatures[i];
        if (c.kind == Kind::Gone || !c.slot)
            continue;
        if (!models[static_cast<std::size_t>(*c.slot)]) {
            host.fatal("Qvl3D_draw_DataBase NULL (valid=0)");
            continue;
        }
        // The textures' key colour is left out for the grasshopper, the skull, the feather and the sword.
        bool const keyed = c.kind >= Kind::Grasshopper;
        draw_slot(*c.slot, keyed);
    }
    build_quads(fpu, view);
    if (game_over == 1)
        catch_end(host);
}

} // namespace web
} // namespace quelvara2_engine::engine
