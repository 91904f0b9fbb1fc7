// `Texts::print` of a two-line subtitle into an 800 × 600 XRGB frame: its
// shadow and its text, as a frame's end prints them, once in a single-byte
// font (Liberation Sans when the test fonts are installed, else the made-up
// face of tools/g3world/g3texts.py) and once in Big5 with the made-up
// "PMingLiU" face. The goal is 0.2 ms a subtitle (`goal_ratio` is the time
// over it).
#include "quelvara3_engine/text/texts.h"

#include "quelvara_test_support/q3_text_faces.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string_view>

namespace {

using namespace quelvara3_engine::text;

constexpr std::int32_t kW = 800, kH = 600;

Bytes bytes_of(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

void print_subtitle(benchmark::State& state, std::string_view fonts, std::string_view language, std::string_view text)
{
    auto const& faces = quelvara_test_support::q3text::faces();
    std::filesystem::path const liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    auto latin = std::filesystem::exists(liberation) ? quelvara_testing::read_file(liberation) : faces.latin;
    Texts const texts = Texts::from_parts(Glyphs::make(std::move(latin)), quelvara3_data::font_txt::FontTxt::parse(bytes_of(fonts)),
        std::string(language), faces.big5_face(FontFace::Source::Loaded));
    std::vector<std::uint32_t> frame(kW * kH, 0x00204060);
    TextBox const shadow { 9, 11, 36, 4, 0, 1 }, box { 10, 10, 35, 5, 0, 1 };
    texts.print(frame, kW, kH, 0, bytes_of(text), box, 0xFFFFFF);
    if (std::count(frame.begin(), frame.end(), 0x00FFFFFFu) == 0) {
        state.SkipWithError("the subtitle drew nothing");
        return;
    }
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        texts.print(frame, kW, kH, 0, bytes_of(text), shadow, 0x000000);
        texts.print(frame, kW, kH, 0, bytes_of(text), box, 0xFFFFFF);
        benchmark::ClobberMemory();
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["goal_ratio"] = ms / static_cast<double>(state.iterations()) / 0.2;
}

void texts_print_single_byte(benchmark::State& state)
{
    print_subtitle(state, "QvlFont_Default Arial 20 0 FW_NORMAL false DEFAULT_CHARSET\r\n", "fra",
        "Le guide regarde vers le temple ensablé : la porte est à votre droite, derrière les colonnes.\n"
        "Prenez la lampe avant la nuit !");
}
BENCHMARK(texts_print_single_byte);

void texts_print_big5(benchmark::State& state)
{
    // Ideographs and full-width marks, broken over two lines.
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "\xA4\xA4\xA4\xE5\xA6\x72\xA1\x41\xA1\x75\xA4\xE5\xA6\x72\xA1\x76\xA1\x43";
    print_subtitle(state, "QvlFont_Default Arial 20 0 FW_NORMAL false CHINESEBIG5_CHARSET\r\n", "chi", text);
}
BENCHMARK(texts_print_big5);

} // namespace
