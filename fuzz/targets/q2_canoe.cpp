// Fuzz target: the canoe puzzle over a hostile data set, then up to 60 frames of
// scripted clicks. The input is cut at the split marker: piece 0 drives the
// frames (three bytes a frame: pointer x, pointer y, and bits for left,
// right and Escape; its first byte also picks the precision mode), and each
// further piece, when not empty, replaces one file of a small valid set:
// the trajectory, scene C1, stone PRbc, the background, the three sprite
// banks, the first depth tile and the texture. Past the script, the canoe
// runs on for 8 frames, and 60 frames are the most. The valid set and its
// parsed banks are made once per process, and each puzzle loads over the
// pictures' memory of the one before.
#include "fuzz_input.h"

#include "quelvara2_engine/canoe/canoe.h"
#include "quelvara_test_support/canoe_set.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace {

using namespace quelvara2_engine::canoe;
namespace cs = quelvara_test_support::canoe_set;

// The valid set, made once per process, with its banks parsed.
struct Base {
    cs::Set set = cs::make();
    std::map<std::string, std::optional<SprBank>, std::less<>> banks;
    Base()
    {
        for (auto const& [name, bytes] : set.banks) {
            auto parsed = SprBank::parse(bytes);
            banks.emplace(name, parsed ? std::optional(std::move(*parsed)) : std::nullopt);
        }
    }
};

// The input's files over the valid set's: only the replaced ones are kept
// per input.
struct Files : CanoeFiles {
    Base const& base;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> three;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> banks;
    explicit Files(Base const& b)
        : base(b)
    {
    }
    std::optional<std::vector<std::uint8_t>> three_d(std::string_view name) override
    {
        if (auto it = three.find(name); it != three.end())
            return it->second;
        auto it = base.set.three_d.find(std::string(name));
        return it == base.set.three_d.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<SprBank> bank(std::string_view name) override
    {
        if (auto it = banks.find(name); it != banks.end()) {
            auto parsed = SprBank::parse(it->second);
            return parsed ? std::optional(std::move(*parsed)) : std::nullopt;
        }
        auto it = base.banks.find(name);
        return it == base.banks.end() ? std::nullopt : it->second;
    }
};

struct Host : CanoeHost {
    std::int32_t value = 0;
    void run_command(std::string_view) override {}
    std::int32_t read_var(std::string_view) override { return value; }
    void write_var(std::string_view, std::int32_t v) override { value = v; }
    void scan() override {}
    void music_step() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    static Base const base;
    auto const pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    Files files(base);
    struct Slot {
        bool bank;
        char const* name;
    };
    static constexpr std::array<Slot, 9> kSlots { { { false, "pz_pirog\\traj_pirog.txt" }, { false, "pz_pirog\\C1.db" },
        { false, "pz_pirog\\PRbc.db" }, { false, "pz_pirog\\fdpuzzle.tga" }, { true, "SolPirog.spr" }, { true, "ponPirog.spr" },
        { true, "interfac.spr" }, { false, "pz_pirog\\zbf\\pzA10001.zb" }, { false, "pz_pirog\\bois.tga" } } };
    for (std::size_t i = 1; i < pieces.size() && i <= kSlots.size(); ++i) {
        if (pieces[i].empty())
            continue;
        auto const& slot = kSlots[i - 1];
        (slot.bank ? files.banks : files.three)[slot.name] = pieces[i];
    }
    auto const& script = pieces[0];
    std::uint8_t const mode = script.empty() ? 0 : static_cast<std::uint8_t>(script[0] % 3);
    Host host;
    // The pictures' memory of the previous input's puzzle serves this one's.
    static Canoe memory;
    auto canoe = Canoe::load(mode, (script.size() > 1 && (script[1] & 1) != 0), files, host, &memory);
    if (!canoe) {
        (void)debug_string(canoe.error());
        return 0;
    }
    struct Keep {
        Canoe& from;
        ~Keep() { memory = std::move(from); }
    } const keep { *canoe };
    static std::vector<std::uint16_t> picture(kPixels);
    // The script's frames, then at most 8 more (each frame draws the board).
    std::size_t const frames = std::min<std::size_t>(60, (script.size() + 2) / 3 + 8);
    for (std::size_t f = 0; f < frames; ++f) {
        std::size_t const at = 3 * f;
        if (at + 2 >= script.size()) {
            // Past the script the canoe runs on, pointer off the board.
            if (!canoe->frame(host, 20, 460, false, false, false, picture))
                break;
            continue;
        }
        std::int32_t const x = script[at] * 3 - 60;
        std::int32_t const y = script[at + 1] * 2 - 20;
        std::uint8_t const bits = script[at + 2];
        if (!canoe->frame(host, x, y, (bits & 1) != 0, (bits & 2) != 0, (bits & 0x80) != 0, picture))
            break;
    }
    return 0;
}
