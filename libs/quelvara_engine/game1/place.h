// The picture of the place the player stands in: its decoded panorama, the
// sprite layer with the place's visible sprites over it, the sprite files
// they come from, the characters' click rectangles and the animation clock.
#pragma once

#include "quelvara_codecs/hnm.h"
#include "quelvara_codecs/panorama_prep.h"
#include "quelvara_data/sprite.h"
#include "quelvara_data/sprite_anim.h"
#include "quelvara_data/sprite_list.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine::place {

// Every panorama of a place is this many columns wide.
inline constexpr std::uint32_t kPanoramaWidth = 2048;
// Ticks of the place animation clock, in milliseconds.
inline constexpr std::uint64_t kTickMs = 5;
// After a pause of this many ticks the missed ones are dropped.
inline constexpr std::uint32_t kMaxCatchUpTicks = 15;
// While a talking head is shown, rows of this id and above stay still.
inline constexpr std::int32_t kDialogueIdLimit = 512;

using SpriteRows = std::vector<quelvara_data::sprite_list::SpritePlaceEntry>;
using SpriteFile = std::shared_ptr<const std::vector<std::uint8_t>>;

// "CYCLO\" + name, or the name with the extension "hnm" put in place when
// the name does not end with ".hnm" and `exists` does not know it.
std::string cyclo_path(std::string_view name, std::function<bool(std::string_view)> const& exists);
// The name up to its last '.', then "." + extension; the whole name and the
// extension when it has no '.'.
std::string with_ext(std::string_view name, std::string_view extension);

class PlaceView {
public:
    bool loaded() const { return m_loaded; }
    std::uint32_t height() const { return m_height; }
    std::span<const std::uint16_t> layer() const { return m_layer; }
    std::span<const std::uint16_t> base() const { return m_base; }
    std::uint64_t generation() const { return m_generation; }
    // The layer's pixels that changed from generation `since` to the
    // current one: an empty rectangle when none did, none when that is not
    // known (a new panorama, a changed base, or too old a generation).
    using LayerRect = quelvara_data::sprite::SpwExtent;
    std::optional<LayerRect> changed_since(std::uint64_t since) const;

    // A decoded panorama of kPanoramaWidth columns becomes the base and the
    // sprite layer.
    void install(std::vector<std::uint16_t> pixels, std::uint32_t height);

    // The memory the next panorama decodes in: the picture before the
    // current base and the decoder's frame buffer, kept from place to place.
    quelvara_codecs::hnm::PanoramaMemory& panorama_memory() { return m_memory; }
    using LayerPixels = std::vector<std::uint16_t, quelvara_codecs::LargePageAllocator<std::uint16_t>>;
    // Memory for the sprite layer, taken before a panorama was installed.
    void keep_layer_memory(LayerPixels memory)
    {
        if (!m_loaded)
            m_layer = std::move(memory);
    }

    // The next composition is made whole, whatever changed.
    void forget_composition() { m_compose_whole = true; }

    bool dirty() const { return m_dirty; }
    void mark_dirty() { m_dirty = true; }

    bool dialogue_limit() const { return m_dialogue_limit; }
    void set_dialogue_limit(bool on) { m_dialogue_limit = on; }

    // The sprite files found for the place, by file name.
    std::map<std::string, SpriteFile> const& sprite_files() const { return m_files; }
    void set_sprite_files(std::map<std::string, SpriteFile> files)
    {
        m_files = std::move(files);
        m_compose_whole = true;
    }

    std::vector<quelvara_data::sprite_list::ClickRect> const& click_rects() const { return m_rects; }
    void set_click_rects(std::vector<quelvara_data::sprite_list::ClickRect> rects) { m_rects = std::move(rects); }

    // Whether a row is drawn in `place`: its place, shown, under the
    // dialogue limit and its file found.
    bool is_drawn(quelvara_data::sprite_list::SpritePlaceEntry const& row, std::int16_t place) const;
    // The base panorama with the drawn rows of `place` over it, in list
    // order. Only the rows of the layer where the drawn sprites or their
    // frames differ from the last composition are composed again; the
    // generation moves on only when some pixel may have changed.
    void recomposite(SpriteRows const& rows, std::int16_t place);

    // One frame of animation at `now_ms`: steps the missed ticks (at most
    // kMaxCatchUpTicks), paints one-shot rows that hid themselves into the
    // base, and updates `wsprframe`. The layer is rebuilt first when dirty.
    void animate(SpriteRows& rows, std::int16_t place, std::size_t wsprframe_row, std::uint64_t now_ms,
        std::int32_t& wsprframe);

private:
    // A sprite of the layer's last composition: its file, frame and the
    // pixels it writes.
    struct Composed {
        std::vector<std::uint8_t> const* file = nullptr;
        std::uint32_t frame = 0;
        LayerRect extent;
    };
    // How many generations' changes are kept for changed_since.
    static constexpr std::size_t kChangesKept = 8;
    void record_change(std::optional<LayerRect> rect);

    void paint_finished_oneshots(SpriteRows const& rows, std::vector<std::pair<std::size_t, std::int32_t>> const& drawn);

    bool m_loaded = false;
    std::uint32_t m_height = 0;
    std::vector<std::uint16_t> m_base;
    // Kept from place to place, in large pages where the system offers them.
    LayerPixels m_layer;
    std::uint64_t m_generation = 0;
    // The sprites of the layer's last composition, in drawing order.
    std::vector<Composed> m_composed;
    // The next composition is made whole (a new panorama, base or files).
    bool m_compose_whole = true;
    // The last generations and the layer pixels each changed (none: all).
    std::vector<std::pair<std::uint64_t, std::optional<LayerRect>>> m_changes;
    bool m_dirty = false;
    bool m_dialogue_limit = false;
    std::map<std::string, SpriteFile> m_files;
    std::vector<quelvara_data::sprite_list::ClickRect> m_rects;
    quelvara_data::sprite_anim::AnimSlots m_slots {};
    std::uint32_t m_last_tick = 0;
    quelvara_codecs::hnm::PanoramaMemory m_memory;
};

} // namespace quelvara_engine::place
