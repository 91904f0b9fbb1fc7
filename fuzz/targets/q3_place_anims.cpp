// Fuzz target: game 3's place animations over a world file and one sprite
// bank (the two pieces of the input), the bank answering every sprite name:
// the slots of the views the states name are loaded for game 3 and the 2004
// edition at both depths, stepped, drawn, hit-tested and commanded.
#include "fuzz_input.h"

#include "quelvara2_data/wam.h"
#include "quelvara3_data/files.h"
#include "quelvara3_engine/place_anim/slots.h"

#include <set>

namespace {

namespace pa = quelvara3_engine::place_anim;

// One bank under every name of the banks' folders.
class OneBank final : public quelvara_data::FileSource {
public:
    explicit OneBank(std::vector<std::uint8_t> bank) : m_bank(std::move(bank)) { }
    std::optional<std::uint64_t> size(std::string_view path) const override
    {
        // Every path under the bank folder reports the same size and any other path is absent, so
        // whichever sprite name a state holds resolves to the one bank.
        return path.starts_with("Datas/spw/") ? std::optional<std::uint64_t>(m_bank.size()) : std::nullopt;
    }
    std::optional<quelvara_data::ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        // The offset is checked first so that the subtraction cannot wrap, and the length is
        // compared with what remains rather than added to the offset. With a 10-byte bank and
        // offset 4, a length of 6 is served and 7 is refused.
        if (!path.starts_with("Datas/spw/") || offset > m_bank.size() || length > m_bank.size() - offset)
            return std::nullopt;
        auto const from = m_bank.begin() + static_cast<std::ptrdiff_t>(offset);
        return quelvara_data::ByteVec(from, from + static_cast<std::ptrdiff_t>(length));
    }
    bool has_dir(std::string_view) const override { return false; }
    std::vector<std::string> list(std::string_view) const override { return {}; }

private:
    std::vector<std::uint8_t> m_bank;
};

// P has to match the depth the slots were loaded for: 32-bit pixels for out32, 16-bit otherwise.
// The seed is taken by reference, so its changes carry over into the next run.
template<class P>
void run(pa::Slots& slots, std::uint32_t& seed, std::int32_t a, std::int32_t b)
{
    std::array<std::vector<P>, 6> faces;
    for (auto& f : faces)
        f.assign(24 * 24, P(0));
    quelvara3_engine::core::px::Faces all(std::move(faces));
    for (int i = 0; i < 12; ++i) {
        slots.step_in(seed, 0.05 * i);
        slots.draw(all);
        // The points run from -2 to 28 across faces 24 pixels wide, so both ends fall outside. The
        // first argument reaches 6, one past the six faces built above.
        for (std::int32_t p = -2; p < 30; p += 5)
            (void)slots.hit(std::uint32_t(i % 7), p, p / 2);
        // The commands come after some steps and draws, so they act on slots already in motion,
        // and the remaining passes step and draw the result. The 0.2 given below equals the time
        // of the next step (i = 4), as 0.4 does for the commands at i = 7.
        if (i == 3) {
            (void)slots.add_frame(a, b);
            (void)slots.add_frame(a, i);
            (void)slots.sub_frame(a, b);
            (void)slots.play(a & 3, b, a);
            slots.go_to_frame(1, a, b, 0.2);
            slots.play_to_end(b);
        }
        if (i == 7) {
            (void)slots.show(a, b & 3, 0, 0.4);
            slots.hide(b, a & 3, 0.4);
            slots.stop(a, b);
        }
    }
    (void)slots.playing();
    (void)slots.take_notes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    if (pieces.size() < 2)
        return 0;
    auto world = quelvara2_data::wam::Wam::parse(pieces[0]);
    if (!world)
        return 0;
    quelvara3_data::Q3Files const files(std::make_shared<OneBank>(std::move(pieces[1])));
    std::set<std::int32_t> views;
    std::int32_t a = 0, b = 0;
    for (auto const& e : world->entities) {
        for (auto const& s : e.state_records()) {
            // At most three distinct views are kept, which bounds the work at 3 views x 2 editions
            // x 2 depths = 12 loads and runs. The ids below are still overwritten after that, so a
            // and b end as those of the last state record.
            if (views.size() < 3)
                views.insert(static_cast<std::int32_t>(s.words[2]));
            a = e.id;
            b = static_cast<std::int32_t>(s.words[1]);
        }
    }
    pa::SpwCache cache;
    // Counts the draws for the loader's random source, which makes the numbers repeat for the same
    // input: 0, 7919, 15838 and so on, masked to 15 bits.
    std::uint32_t draws = 0;
    pa::Loader const loader {
        .files = files,
        .cache = cache,
        .world_name = "hoggar",
        .random = [&draws] { return static_cast<std::int32_t>((draws++ * 7919u) & 0x7FFF); },
        .visibility = [](std::int32_t id, std::int32_t) -> std::optional<bool> {
            // The id alone picks one of the three answers: 3 gives none, 4 gives true, 5 gives
            // false. A negative id that is no multiple of 3 has a negative remainder and gives
            // false.
            if (id % 3 == 0)
                return std::nullopt;
            return id % 3 == 1;
        },
        .clock = 0.0,
    };
    std::uint32_t seed = static_cast<std::uint32_t>(size);
    for (auto const view : views) {
        for (bool edition_2004 : { false, true }) {
            for (bool out32 : { false, true }) {
                auto slots = pa::Slots::load_depth(loader, *world, view, edition_2004, out32, "spw512");
                if (out32)
                    run<std::uint32_t>(slots, seed, a, b);
                else
                    run<std::uint16_t>(slots, seed, a, b);
            }
        }
    }
    return 0;
}
