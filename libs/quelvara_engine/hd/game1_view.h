// Game 1's HD view: the place's panorama prepared and projected at the
// window's resolution, copied into the shared HD layer only when it changed,
// and the panorama strips beside a transition film.
#pragma once

#include "quelvara_engine/game1/warp.h"
#include "quelvara_engine/hd/hd.h"
#include "quelvara_engine/services/hd_options.h"

#include "quelvara_base/written_ahead.h"
#include "quelvara_codecs/panorama_prep.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quelvara_engine::hd {

inline constexpr std::size_t kPanoramaColumns = 2048;

// The HD tile of a window: window pixels for 16 frame pixels, 0 when the HD
// view is off (the 4:3 part no wider than 640 pixels, or HD not asked for).
std::size_t hd_tile_for(bool on, std::size_t width, std::size_t height);
// The widescreen extension in tiles on each side for the picture rectangle.
std::size_t widescreen_extension(bool hd_view, bool widescreen, std::int32_t x, std::int32_t w);

// The engine's HD state: the prepared panorama, the view at HD and the keys
// that keep an unchanged view free.
class HdView {
public:
    struct ViewKey {
        std::uint64_t revision;
        std::size_t tile, extension;
        std::uint32_t yaw, pitch, hfov; // float bit patterns
        PanoFilter filter;
        bool sharpen;
        friend bool operator==(ViewKey const&, ViewKey const&) = default;
    };

    // Makes the view hold the projection for tile t and extension e of the
    // panorama (rows of 2,048 RGB565 pixels) of that revision.
    void render(std::span<const std::uint16_t> panorama, std::uint64_t revision, Warp& warp, std::size_t t, std::size_t e,
        HdOptions const& options);
    // The same spread over the calls of the frames after a new panorama came
    // (a new place): the preparation a few tile rows a call, then the
    // projection a few block rows a call, true once the view is whole - the
    // same pixels render gives. A small change (a sprite's step) or a view
    // that turns meanwhile is made whole at once. When `layer` has no memory
    // yet for a view of this size, fresh memory for it is written a part a
    // call, so that the call of show_over after the last step does not write
    // megabytes of new pages at once.
    bool render_in_steps(std::span<const std::uint16_t> panorama, std::uint64_t revision, Warp& warp, std::size_t t, std::size_t e,
        HdOptions const& options, HdLayer const& layer);
    // Whether a view is being made in steps.
    bool in_steps() const { return m_steps.has_value(); }
    // Tiles prepared at once rather than in steps; tile rows a step of the
    // preparation and block rows a step of the projection.
    static constexpr std::size_t kTilesAtOnce = 96;
    static constexpr std::size_t kPrepRowsAStep = 3;
    static constexpr std::size_t kBlockRowsAStep = 8;
    // Parts in which fresh layer memory is written, one a step.
    static constexpr std::size_t kLayerMemoryParts = 6;
    // Pixels of fresh layer memory written so far for the next show_over.
    std::span<const std::uint32_t> layer_memory() const { return m_layer_memory; }

    // While a view is made in steps and the view or `layer` has less memory
    // than it needs: that fresh memory (the view's pixels, then the layer's
    // and its frame's) is written on a thread of its own, started here once
    // the preparation has begun (a first picture's begins a call after the
    // one that entered the place), instead of a part in each step. The
    // steps then write none; the step that begins the projection takes the
    // view's once written, the last step of the projection the rest, each
    // waiting for it (up to kMemoryWaitSteps steps in all), after which
    // what the thread wrote is taken and the rest written as without it.
    // The pixels made are the same either way.
    void write_memory_ahead(HdLayer const& layer);
    static constexpr std::size_t kMemoryWaitSteps = 8;
    // Whether memory is being written for the steps on that thread.
    bool memory_written_ahead() const { return m_memory_ahead.valid(); }

    // Takes `prep` (changes tracked, its memory written ahead) as the
    // panorama preparation while nothing was prepared yet.
    void use_preparation(quelvara_codecs::PanoramaPrep prep)
    {
        if (m_prep.width() == 0 && !m_prep.pending())
            m_prep = std::move(prep);
    }
    // Projects the view again when it does not hold a projection.
    void view_on_cpu(Warp& warp, std::size_t t, HdOptions const& options);
    // Puts the view into the layer (only when it changed) and records the
    // frame it stands for. A `base_key` names the base's pixels: given the
    // same key again, with the layer as this left it, the base is known
    // unchanged and not compared.
    // A `base_change` says that the base differs from the one of another
    // key only in some frame rows (a sprite's step drew only those rows of
    // the view again): over a layer that still shows that one, only they
    // are compared.
    struct BaseChange {
        std::uint64_t since_key = 0;
        std::size_t first = 0, end = 0;
    };
    void show_over(HdLayer& layer, std::span<const std::uint16_t> base, std::size_t t, std::size_t e,
        std::optional<std::uint64_t> base_key = std::nullopt, std::optional<BaseChange> base_change = std::nullopt);
    // What the last show_over wrote of the layer.
    LayerWrite const& last_write() const { return m_last_write; }

    // The panorama pixels that changed from one revision to the current one
    // (none: not known): with it the preparation compares only those rows,
    // and a view drawn again after a sprite's step only the blocks that can
    // read the prepared pixels around them.
    using ChangedRect = std::function<std::optional<Warp::PanoramaRect>(std::uint64_t since)>;
    void set_changed_rect(ChangedRect rect) { m_changed_rect = std::move(rect); }
    // Someone else (a dialogue frame) wrote the layer: the next show_over
    // copies the view again.
    void layer_overwritten() { m_layer_key.reset(); }

    // The strips beside a transition film: the view's sides (or those of the
    // departure angles), and those of the arrival panorama when one is given
    // (RGB565, 2,048 wide). None when there are no strips to show.
    std::optional<VideoPanorama> film_strips(Warp const& warp, std::size_t t, std::size_t e, HdOptions const& options,
        std::optional<std::pair<float, float>> departure, std::span<const std::uint16_t> arrival,
        std::optional<std::pair<float, float>> arrival_angles);

    std::span<const std::uint32_t> view() const { return m_view; }
    bool view_drawn() const { return m_view_drawn; }
    std::optional<ViewKey> const& view_key() const { return m_view_key; }

private:
    static ViewKey key_of(std::uint64_t revision, Warp const& warp, std::size_t t, std::size_t e, HdOptions const& options);
    // Leaves the steps: the preparation is brought up to date at once.
    void end_steps();
    // One entry a block of the view: 1 where the block can read the changed
    // tiles of the preparation (a panorama of `rows` rows).
    static std::vector<std::uint8_t> blocks_reading(Warp& warp, quelvara_codecs::PanoChanges const& changes, std::size_t rows);
    bool project(Warp& warp, std::size_t t, PanoFilter filter, std::span<std::uint32_t> out);
    // Draws again the blocks of the view that can read the changed tiles of
    // the preparation (a panorama of `rows` rows).
    // Only blocks that can also read the prepared pixels around `within`
    // when it is given.
    bool project_changes(Warp& warp, std::size_t t, PanoFilter filter, quelvara_codecs::PanoChanges const& changes, std::size_t rows,
        std::optional<Warp::PanoramaRect> within = std::nullopt);

    // Compares and copies into the layer the view's blocks drawn again since
    // the layer was last written (the rows they changed into m_last_write);
    // false when the sizes do not allow it.
    bool copy_redrawn_blocks(HdLayer& layer, std::size_t t, std::size_t e);
    // Records the frame the layer stands for (the rows it changed into
    // m_last_write); `untouched`: nobody wrote the layer since the base
    // shown last.
    void show_base(HdLayer& layer, std::span<const std::uint16_t> base, std::optional<std::uint64_t> base_key,
        std::optional<BaseChange> base_change, bool untouched);
    // The rows that may differ from the prepared picture's revision.
    std::optional<quelvara_codecs::PanoramaPrep::Rows> rows_since_prepared(std::uint64_t revision, bool sharpen, PanoFilter filter) const;
    // Writes the next part of the fresh memory for a layer of tile t and
    // extension e, unless the layer already has room for it.
    void ready_layer_memory(HdLayer const& layer, std::size_t t, std::size_t e);
    // Takes the memory written ahead when the thread is done or `now` (then
    // stopped, what it wrote taken); false while it is still writing.
    bool take_memory_ahead(bool now);
    // Takes the view's memory once the thread has written it (or all of it
    // `now`); false while it is still writing it.
    bool take_view_memory_ahead(bool now);

    quelvara_codecs::PanoramaPrep m_prep { true };
    // The blocks drawn again since the layer was last written (one entry a
    // block), and whether the whole view was.
    std::vector<std::uint8_t> m_redrawn;
    bool m_redrawn_all = true;
    std::vector<std::uint32_t, quelvara_codecs::LargePageAllocator<std::uint32_t>> m_view;
    std::optional<std::tuple<std::uint64_t, bool, PanoFilter>> m_prep_key;
    std::optional<ViewKey> m_view_key;
    std::optional<ViewKey> m_layer_key;
    ChangedRect m_changed_rect;
    // The base key last shown, with the layer and its revision it left.
    struct BaseShown {
        std::uint64_t key;
        HdLayer const* layer;
        std::uint64_t revision;
    };
    std::optional<BaseShown> m_base_shown;
    LayerWrite m_last_write;
    bool m_view_drawn = false;
    // The view made in steps: its key (the newest revision) and, once the
    // preparation is done, the blocks still to project.
    struct Steps {
        ViewKey key;
        bool projecting = false;
        std::vector<std::uint8_t> todo;
        // False until the preparation began (the first picture's begins a
        // call later).
        bool begun = true;
    };
    std::optional<Steps> m_steps;
    // Memory for the layer's pixels, written over the steps and handed to
    // the layer when the view is first shown at that size.
    std::vector<std::uint32_t> m_layer_memory;
    // Memory for the view's pixels, written over the steps of the
    // preparation when the view has less, and taken by the view when its
    // projection begins.
    std::vector<std::uint32_t, quelvara_codecs::LargePageAllocator<std::uint32_t>> m_view_memory;
    // Memory for the layer's frame, written ahead and handed over as the
    // layer's pixels are.
    std::vector<std::uint16_t> m_base_memory;
    // Those written on a thread of their own (write_memory_ahead), and
    // the steps that waited for them. The thread leaves the view's memory
    // alone once it has set `view_written`, so that the view's can be taken
    // while it writes the rest.
    struct FreshMemory {
        std::vector<std::uint32_t, quelvara_codecs::LargePageAllocator<std::uint32_t>> view;
        std::vector<std::uint32_t> layer;
        std::vector<std::uint16_t> base;
        std::atomic<bool> view_written { false };
    };
    quelvara_base::WrittenAhead<std::shared_ptr<FreshMemory>> m_memory_ahead;
    std::shared_ptr<FreshMemory> m_fresh;
    bool m_memory_ahead_started = false;
    std::size_t m_memory_waits = 0;
};

} // namespace quelvara_engine::hd
