// Fuzz target: game 3's menu engine. The input's first byte chooses the
// edition, the pixel depth, "SuperCine", the saves the host reports, the
// screen width (640, 800, 1024 or 1280) and the screen's depth; the next two
// bytes (little-endian) are the length of a layout file, which follows and
// becomes every menu page (items that name a bank get a made-up one of four
// sprites); the rest drives the frames of `Menus::frame`, four bytes a frame:
// pointer x and y, the mouse state (bit 0 a click, bit 1 the button held,
// bit 2 held for the pass), and a byte that advances the clock or, from 248
// on, forces a page id. The rest's own frames run, at least 8 (a short rest
// is cycled) and at most 32: each frame copies a whole screen (converting
// it when its depth is not the page's), so the frames are few. The made-up
// banks are made once per process; the page pictures and the screens are
// kept from input to input and cleared for each.
#include "fuzz_input.h"

#include "quelvara3_engine/core/surface.h"
#include "quelvara3_engine/menu/pass.h"

#include "quelvara_test_support/q3_spr_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

namespace menu = quelvara3_engine::menu;

std::shared_ptr<const menu::Bank> made_up_bank(bool out32)
{
    namespace w = quelvara_test_support::q3spr;
    w::BankSpec spec;
    spec.flags = 120 | 0x800;
    for (std::uint32_t i = 0; i < 256; ++i) {
        spec.palette32[i] = i * 0x010305u;
        spec.palette555[i] = static_cast<std::uint16_t>(i * 0x0421u);
    }
    for (std::uint32_t k = 0; k < 4; ++k) {
        w::Sprite s;
        s.width = 24;
        s.origin = { std::int16_t(60 * k), std::int16_t(40 * k) };
        std::vector<w::Run> row { w::colour(std::vector<std::uint32_t>(8, 10 + k)), w::transparent(8),
            w::colour(std::vector<std::uint32_t>(8, 20 + k)) };
        for (int y = 0; y < 16; ++y)
            s.rows.push_back(row);
        spec.sprites.push_back(s);
    }
    auto bank = menu::Bank::parse(w::write_bank(spec), out32);
    return bank ? std::make_shared<const menu::Bank>(std::move(*bank)) : nullptr;
}

class Answers final : public menu::Host {
public:
    explicit Answers(std::uint8_t pattern) : m_pattern(pattern) { }
    bool exists(std::string_view name) override { return (m_pattern >> (name.size() % 8)) & 1; }
    std::optional<std::vector<std::uint8_t>> read(std::string_view name) override
    {
        if (name.size() % 3 == 0)
            return std::nullopt;
        return std::vector<std::uint8_t>(name.begin(), name.end());
    }
    std::optional<std::vector<std::uint8_t>> thumbnail(std::int32_t, std::string_view name) override
    {
        return std::vector<std::uint8_t>(name.begin(), name.end());
    }

private:
    std::uint8_t m_pattern;
};

// The made-up banks, 16-bit and 32-bit, made once.
std::array<std::shared_ptr<const menu::Bank>, 2> g_banks;

constexpr std::array<std::int32_t, 4> kWidths { 640, 800, 1024, 1280 };
// The frames an input drives: its own (four bytes a frame) within these.
constexpr std::size_t kMinFrames = 8;
constexpr std::size_t kMaxFrames = 32;

// The pictures an input's menus draw into, kept from input to input: the
// menu's pages and the screens at both depths, cleared for each input.
struct Pictures {
    std::vector<std::uint16_t> page16;
    std::vector<std::uint32_t> page32;
    std::array<quelvara3_engine::core::px::Surface, 2> screens;
};
Pictures g_pictures;

// `v` made `pixels` zeros, its storage kept.
template<class T>
void blank(std::vector<T>& v, std::size_t pixels)
{
    v.resize(pixels);
    if (!v.empty())
        std::memset(v.data(), 0, v.size() * sizeof(T));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quelvara_fuzz::quiet_logs();
    g_banks = { made_up_bank(false), made_up_bank(true) };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    if (size < 3)
        return 0;
    std::uint8_t const flags = data[0];
    std::size_t const length = std::min<std::size_t>(data[1] | (std::size_t(data[2]) << 8), size - 3);
    auto const layout = quelvara_fuzz::bytes_of(data + 3, length);
    auto const script = quelvara_fuzz::bytes_of(data + 3 + length, size - 3 - length);
    bool const edition_2004 = flags & 1;
    bool const out32 = flags & 2;
    std::int32_t const width = kWidths[(flags >> 4) & 3];
    std::int32_t const height = width * 3 / 4;

    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("Datas/menu/desc/i_debut.qvl", quelvara_data::ByteVec(layout.begin(), layout.end()));
    quelvara3_data::Q3Files q3(files);
    auto page = menu::Page::load_depth(q3, "i_debut", std::nullopt, width, height, out32);
    if (!page)
        return 0;
    auto const& bank = g_banks[out32 ? 1 : 0];
    page->edition_2004 = edition_2004;
    for (auto& it : page->items) {
        if (it.element.nomspr && !it.bank) {
            it.bank = bank;
            if (it.kind() == menu::Kind::Slider)
                it.sprite = it.frames() - 1;
        }
    }
    menu::Menus menus;
    for (std::uint8_t id : { 0, 1, 2, 4, 5, 6, 8 })
        menus.pages.emplace_back(id, *page);
    menus.pages[0].second.open = true;
    menus.edition_2004 = edition_2004;
    menus.true_colour = menus.true_colour_choice = out32;
    menus.width = std::uint64_t(width);
    menus.height = std::uint64_t(height);
    std::size_t const pixels = std::size_t(width) * std::size_t(height);
    menus.page16 = std::move(g_pictures.page16);
    blank(menus.page16, pixels);
    menus.page32 = std::move(g_pictures.page32);
    blank(menus.page32, out32 ? pixels : 0);
    menus.slots_geometry = menu::slot_layout(width);

    quelvara3_data::cfg::Config config;
    config.super_cine = flags & 4;
    Answers host(static_cast<std::uint8_t>(flags & 8 ? 0xFF : 0x5A));
    menu::MenuInput input { &q3, &config, { &host }, nullptr, 0.0, 0, 0, 1 };
    auto& screen = g_pictures.screens[flags & 64 ? 1 : 0];
    screen.remake(flags & 64, pixels);
    std::size_t const frames = std::clamp((script.size() + 3) / 4, kMinFrames, kMaxFrames);
    for (std::size_t frame = 0; frame < frames && !script.empty(); ++frame) {
        auto const at = [&](std::size_t k) { return script[(4 * frame + k) % script.size()]; };
        input.x = at(0) * width / 255;
        input.y = at(1) * height / 255;
        std::uint8_t const mouse = at(2);
        menus.click = static_cast<std::uint16_t>((mouse & 1 ? menu::kClickBit : 0) | (mouse & 2 ? menu::kHeldBit : 0));
        menus.held = (mouse >> 2) & 1;
        std::uint8_t const step = at(3);
        if (step >= 248)
            menus.page = static_cast<std::uint8_t>(step - 248 + (step & 1 ? 0 : 1));
        else
            input.clock += step / 1000.0;
        auto const events = menus.frame(input, screen);
        if (menus.page16.size() != menus.width * menus.height)
            __builtin_trap();
        (void)events;
    }
    g_pictures.page16 = std::move(menus.page16);
    g_pictures.page32 = std::move(menus.page32);
    return 0;
}
