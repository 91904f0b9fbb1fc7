// Theora with alpha at 1280x720, as the 3D edition's films and video tiles
// are decoded: frames a second through Video::next_rgba (colour, alpha and
// the colour table), the planes alone, the conversion alone, and the ratio
// to ffmpeg decoding the same two files to RGBA (the colour film converted,
// the alpha film's luma as its alpha) in the same run; and the colour film
// alone at 1280x720 and 640x480 against ffmpeg converting it to RGBA, the
// table computed, corrected and looked up. ffmpeg is its libraries in this
// process, given the same bytes, when the build found them; otherwise the
// ffmpeg program, its start-up taken off. Skipped without the ffmpeg program
// (which makes the films).
#include "quelvara4_data/video.h"

#include "ffmpeg_reference.h"
#include "peer_timing.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

namespace video = quelvara4_data::video;
namespace qt = quelvara_testing;

constexpr int kFrames = 48;

struct Films {
    qt::TempDir dir;
    std::vector<std::uint8_t> colour;
    std::vector<std::uint8_t> alpha;
    bool ok = false;

    explicit Films(std::string const& size = "1280x720")
    {
        if (!qt::have_tool("ffmpeg"))
            return;
        auto make = [&](char const* source, char const* name) {
            return qt::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i " + std::string(source) + "=size=" + size + ":rate=24 -frames:v "
                       + std::to_string(kFrames) + " -pix_fmt yuv420p -c:v libtheora -q:v 7 " + qt::shell_quote((dir / name).string())
                       + " 2>&1")
                       .exit_code
                == 0;
        };
        ok = make("testsrc", "film.ogv") && make("life", "film.alpha.ogv");
        if (ok) {
            colour = qt::read_file(dir / "film.ogv");
            alpha = qt::read_file(dir / "film.alpha.ogv");
        }
    }
};

Films const& films()
{
    static std::unique_ptr<Films> const f = std::make_unique<Films>();
    return *f;
}

Films const& films_640x480()
{
    static std::unique_ptr<Films> const f = std::make_unique<Films>("640x480");
    return *f;
}

// The made-up games' table (tools/g4world), computed by the conversion.
// `Corrected` moves one entry off its line, computed with a correction;
// `LookedUp` moves nine entries apart, more runs than are corrected, which
// leaves the conversion its table lookups.
enum class Kind { Computed, Corrected, LookedUp };
video::rgb::RgbTable table(Kind kind = Kind::Computed)
{
    std::array<std::uint32_t, 768> entries {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t v = 512 + (i >> 1);
        entries[i] = v | (v << 11) | (v << 22);
        entries[256 + i] = (i >> 2) << 11;
        entries[512 + i] = i >> 2;
    }
    if (kind == Kind::Corrected)
        entries[100] += 1;
    if (kind == Kind::LookedUp)
        for (std::size_t i = 0; i < 9; ++i)
            entries[10 + 20 * i] += 1;
    return video::rgb::RgbTable::from_entries(entries);
}

// Processor seconds of one decode of both films to RGBA.
double decode_all(Films const& f, video::rgb::RgbTable const& t, std::vector<std::uint8_t>& out)
{
    double const before = peer_timing::process_cpu_seconds();
    auto v = video::Video::open(f.colour, std::span<const std::uint8_t>(f.alpha));
    if (!v)
        return 0;
    int n = 0;
    while (*v->next_rgba(t, out))
        ++n;
    benchmark::DoNotOptimize(out.data());
    return peer_timing::process_cpu_seconds() - before;
}

// Processor seconds of one decode of both films' planes, nothing converted.
double decode_planes(Films const& f)
{
    double const before = peer_timing::process_cpu_seconds();
    auto colour = video::theora::Theora::open(f.colour);
    auto alpha = video::theora::Theora::open(f.alpha);
    if (!colour || !alpha)
        return 0;
    while (true) {
        auto c = colour->next_frame();
        auto a = alpha->next_frame();
        if (!c || !*c || !a || !*a)
            break;
        benchmark::DoNotOptimize((*c)->planes[0].first);
        benchmark::DoNotOptimize((*a)->planes[0].first);
    }
    return peer_timing::process_cpu_seconds() - before;
}

// Processor seconds of kColourPasses decodes of the colour film alone, its
// frames converted to RGBA (no alpha) as the games have them, through
// Video::next_rgba, or not converted.
constexpr int kColourPasses = 5;
double decode_colour(Films const& f, video::rgb::RgbTable const& t, std::vector<std::uint8_t>& out, bool convert)
{
    double const before = peer_timing::process_cpu_seconds();
    for (int pass = 0; pass < kColourPasses; ++pass) {
        if (convert) {
            auto v = video::Video::open(f.colour);
            if (!v)
                return 0;
            while (*v->next_rgba(t, out))
                benchmark::DoNotOptimize(out.data());
            continue;
        }
        auto colour = video::theora::Theora::open(f.colour);
        if (!colour)
            return 0;
        while (true) {
            auto c = colour->next_frame();
            if (!c || !*c)
                break;
            benchmark::DoNotOptimize(out.data());
        }
    }
    return peer_timing::process_cpu_seconds() - before;
}

#ifdef QUELVARA_BENCH_FFMPEG_LIBS
namespace ffmpeg = quelvara_bench::ffmpeg;

constexpr char const* kPeer = "ffmpeg's libraries in this process";

// Processor seconds of ffmpeg's libraries decoding both films once in this
// process on one thread: the colour film converted to RGBA with the alpha
// film's luma as its alpha, or with `planes_only` both films' planes left as
// decoded; -1 on an error or when a film has not kFrames frames.
double ffmpeg_pass_seconds(Films const& f, int /*round*/, bool planes_only)
{
    double const before = peer_timing::process_cpu_seconds();
    auto colour = ffmpeg::Film::open(f.colour);
    auto alpha = ffmpeg::Film::open(f.alpha);
    if (!colour || !alpha)
        return -1;
    ffmpeg::Rgba rgba;
    int frames = 0;
    while (true) {
        AVFrame const* c = colour->next();
        AVFrame const* a = alpha->next();
        if (!c || !a)
            break;
        if (!planes_only && !rgba.convert(*c, a))
            return -1;
        benchmark::DoNotOptimize(planes_only ? c->data[0] : rgba.pixels());
        benchmark::DoNotOptimize(a->data[0]);
        ++frames;
    }
    double const seconds = peer_timing::process_cpu_seconds() - before;
    return frames == kFrames ? seconds : -1;
}

// ffmpeg's libraries' processor seconds of one pass over the colour film
// alone to RGBA (or with `planes_only` its planes left as decoded), the
// mean of kColourPasses as ours is (one picture kept for every frame, as
// ours keeps `out`); -1 on an error.
double ffmpeg_colour_pass_seconds(Films const& f, int /*round*/, bool planes_only = false)
{
    ffmpeg::Rgba rgba;
    double const before = peer_timing::process_cpu_seconds();
    for (int pass = 0; pass < kColourPasses; ++pass) {
        auto colour = ffmpeg::Film::open(f.colour);
        if (!colour)
            return -1;
        int frames = 0;
        while (AVFrame const* c = colour->next()) {
            if (!planes_only && !rgba.convert(*c, nullptr))
                return -1;
            benchmark::DoNotOptimize(planes_only ? c->data[0] : rgba.pixels());
            ++frames;
        }
        if (frames != kFrames)
            return -1;
    }
    return (peer_timing::process_cpu_seconds() - before) / kColourPasses;
}

// Whether the peer decodes both films to RGBA, and the colour film alone.
bool peer_decodes_both(Films const& f) { return ffmpeg_pass_seconds(f, 0, false) >= 0; }
bool peer_decodes_colour(Films const& f) { return ffmpeg_colour_pass_seconds(f, 0) >= 0; }

// Frames the peer's pictures are checked on against the ffmpeg program's.
constexpr int kCheckedFrames = 6;

// Whether ffmpeg's libraries here make the ffmpeg program's very bytes of
// the first frames, the colour film to RGBA, with the alpha film's luma as
// its alpha when `with_alpha`: that the peer does the program's work.
bool peer_is_the_program(Films const& f, bool with_alpha)
{
    auto const program = f.dir / (with_alpha ? "program.alpha.rgba" : "program.rgba");
    std::string const alpha_input = with_alpha ? " -threads 1 -i " + qt::shell_quote((f.dir / "film.alpha.ogv").string())
            + " -filter_complex '[0:v][1:v]alphamerge,format=rgba[out]' -map '[out]'"
                                               : std::string();
    if (qt::run("ffmpeg -nostdin -y -loglevel error -threads 1 -i " + qt::shell_quote((f.dir / "film.ogv").string()) + alpha_input
               + " -frames:v " + std::to_string(kCheckedFrames) + " -pix_fmt rgba -f rawvideo " + qt::shell_quote(program.string()) + " 2>&1")
            .exit_code
        != 0)
        return false;
    auto const expected = qt::read_file(program);
    auto colour = ffmpeg::Film::open(f.colour);
    auto alpha = ffmpeg::Film::open(f.alpha);
    if (!colour || !alpha)
        return false;
    ffmpeg::Rgba rgba;
    std::size_t at = 0;
    for (int frame = 0; frame < kCheckedFrames; ++frame) {
        AVFrame const* c = colour->next();
        AVFrame const* a = alpha->next();
        if (!c || !a || !rgba.convert(*c, with_alpha ? a : nullptr))
            return false;
        auto const row = std::size_t(c->width) * 4;
        for (int y = 0; y < c->height; ++y, at += row)
            if (at + row > expected.size()
                || !std::equal(expected.begin() + std::ptrdiff_t(at), expected.begin() + std::ptrdiff_t(at + row),
                    rgba.pixels() + std::ptrdiff_t(y) * rgba.line_bytes()))
                return false;
    }
    return at == expected.size();
}
#else
constexpr char const* kPeer = "the ffmpeg program, its start-up taken off (built without ffmpeg's libraries)";

bool peer_is_the_program(Films const&, bool) { return true; }

// ffmpeg's passes over the films in one process, its start-up being the
// difference to one pass.
constexpr int kFfmpegPasses = 3;

// Processor seconds of one ffmpeg process (one thread for decoding and one
// for filtering) making `passes` passes over both films: the colour film
// with the alpha film's luma as its alpha, converted to RGBA; or with
// `planes_only` both films' planes left as decoded.
double ffmpeg_seconds(Films const& f, int passes, bool planes_only = false)
{
    std::string const loops = std::to_string(passes - 1);
    std::vector<std::string> args = { "ffmpeg", "-nostdin", "-loglevel", "error", "-filter_complex_threads", "1", "-threads", "1",
        "-stream_loop", loops, "-i", (f.dir / "film.ogv").string(), "-threads", "1", "-stream_loop", loops, "-i",
        (f.dir / "film.alpha.ogv").string() };
    if (planes_only)
        args.insert(args.end(), { "-map", "0:v", "-map", "1:v" });
    else
        args.insert(args.end(), { "-filter_complex", "[0:v][1:v]alphamerge,format=rgba[out]", "-map", "[out]", "-pix_fmt", "rgba" });
    args.insert(args.end(), { "-f", "null", "-" });
    return peer_timing::child_cpu_seconds(std::move(args));
}

// Processor seconds of one ffmpeg process (one thread each for decoding and
// for the conversion) making `passes` passes over the colour film alone to
// RGBA, or with `planes_only` leaving its planes as decoded.
double ffmpeg_colour_seconds(Films const& f, int passes, bool planes_only)
{
    std::vector<std::string> args = { "ffmpeg", "-nostdin", "-loglevel", "error", "-filter_threads", "1", "-threads", "1", "-stream_loop",
        std::to_string(passes - 1), "-i", (f.dir / "film.ogv").string() };
    if (!planes_only)
        args.insert(args.end(), { "-pix_fmt", "rgba" });
    args.insert(args.end(), { "-f", "null", "-" });
    return peer_timing::child_cpu_seconds(std::move(args));
}

// ffmpeg's seconds of one pass of `seconds` (given the passes): kFfmpegPasses
// passes less one pass, over kFfmpegPasses - 1, the one pass timed first in
// even rounds.
template<class Seconds>
double pass_seconds(int round, Seconds&& seconds)
{
    double const one = round % 2 == 0 ? seconds(1) : 0;
    double const all = seconds(kFfmpegPasses);
    return std::max(all - (round % 2 == 0 ? one : seconds(1)), 1e-6) / (kFfmpegPasses - 1);
}

double ffmpeg_pass_seconds(Films const& f, int round, bool planes_only)
{
    return pass_seconds(round, [&](int passes) { return ffmpeg_seconds(f, passes, planes_only); });
}

double ffmpeg_colour_pass_seconds(Films const& f, int round, bool planes_only = false)
{
    return pass_seconds(round, [&](int passes) { return ffmpeg_colour_seconds(f, passes, planes_only); });
}

// Whether the program decodes both films to RGBA (with its alphamerge
// filter), and the colour film alone.
bool peer_decodes_both(Films const& f) { return ffmpeg_seconds(f, 1) >= 0; }
bool peer_decodes_colour(Films const& f) { return ffmpeg_colour_seconds(f, 1, false) >= 0; }
#endif

void BM_TheoraAlpha720p(benchmark::State& state)
{
    auto const& f = films();
    if (!f.ok) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    auto t = table();
    std::vector<std::uint8_t> out(1280 * 720 * 4);
    for (auto _ : state)
        decode_all(f, t, out);
    state.counters["frames_per_second"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraAlpha720p)->Unit(benchmark::kMillisecond);

void BM_TheoraConversionOnly720p(benchmark::State& state)
{
    auto const& f = films();
    if (!f.ok) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    auto t = table();
    auto colour = video::theora::Theora::open(f.colour);
    auto alpha = video::theora::Theora::open(f.alpha);
    auto cf = colour->next_frame();
    auto af = alpha->next_frame();
    std::vector<std::uint8_t> out(1280 * 720 * 4);
    for (auto _ : state) {
        t.to_rgba(**cf, **af, false, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraConversionOnly720p)->Unit(benchmark::kMillisecond);

// The colour film alone to RGBA as the games decode it, with the table
// computed (argument 0), computed with a correction (1) or looked up (2),
// or its planes alone (3).
void BM_TheoraColour720p(benchmark::State& state)
{
    auto const& f = films();
    if (!f.ok) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    auto t = table(Kind(std::min<std::int64_t>(state.range(0), 2)));
    std::vector<std::uint8_t> out(1280 * 720 * 4);
    for (auto _ : state)
        decode_colour(f, t, out, state.range(0) != 3);
    state.counters["frames_per_second"]
        = benchmark::Counter(double(kFrames * kColourPasses) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraColour720p)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_TheoraPlanesOnly720p(benchmark::State& state)
{
    auto const& f = films();
    if (!f.ok) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    for (auto _ : state)
        decode_planes(f);
    state.counters["frames_per_second"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraPlanesOnly720p)->Unit(benchmark::kMillisecond);

// Rounds of ours (both films to RGBA in this process) and of ffmpeg doing
// the same (its libraries in this process, or the ffmpeg program with its
// start-up taken off: the label says which), the side that runs first
// alternating. Processor time on both sides; the medians of the per-round
// figures. `goal_ratio` is the ratio over the 1.2 it should stay within;
// `conversion_to_planes` sets our conversion (the whole decode less the
// planes alone) against the planes, and `planes_to_ffmpeg_planes` our
// planes alone against ffmpeg's (both films decoded, nothing converted);
// `colour_conversion_to_planes` is the same for the colour film alone
// without alpha (a light picture: the conversion's cost counts the most
// there).
void BM_TheoraRatioToFfmpeg(benchmark::State& state)
{
    auto const& f = films();
    if (!f.ok || !peer_decodes_both(f)) {
        state.SkipWithError("ffmpeg missing or without its alphamerge filter");
        return;
    }
    if (!peer_is_the_program(f, true)) {
        state.SkipWithError("ffmpeg's libraries here do not make the ffmpeg program's RGBA of the films");
        return;
    }
    state.SetLabel(kPeer);
    auto t = table();
    std::vector<std::uint8_t> out(1280 * 720 * 4);
    std::vector<double> ratios, ours_ms, planes_ms, theirs_ms, conversion, planes_ratios, colour_conversion;
    for (auto _ : state) {
        double ours = 0, planes = 0, theirs = 0, theirs_planes = 0, colour = 0, colour_planes = 0;
        peer_timing::alternate(
            5,
            [&](int) {
                ours = decode_all(f, t, out);
                planes = decode_planes(f);
                colour = decode_colour(f, t, out, true);
                colour_planes = decode_colour(f, t, out, false);
            },
            [&](int round) {
                theirs = ffmpeg_pass_seconds(f, round, false);
                theirs_planes = ffmpeg_pass_seconds(f, round, true);
            },
            [&](int) {
                ratios.push_back(ours / theirs);
                ours_ms.push_back(ours * 1e3);
                planes_ms.push_back(planes * 1e3);
                theirs_ms.push_back(theirs * 1e3);
                conversion.push_back((ours - planes) / std::max(planes, 1e-6));
                planes_ratios.push_back(planes / theirs_planes);
                colour_conversion.push_back((colour - colour_planes) / std::max(colour_planes, 1e-6));
            });
    }
    double const ratio = peer_timing::median(ratios);
    state.counters["ours_ms"] = peer_timing::median(ours_ms);
    state.counters["ours_planes_ms"] = peer_timing::median(planes_ms);
    state.counters["ffmpeg_rgba_ms"] = peer_timing::median(theirs_ms);
    state.counters["conversion_to_planes"] = peer_timing::median(conversion);
    state.counters["planes_to_ffmpeg_planes"] = peer_timing::median(planes_ratios);
    state.counters["colour_conversion_to_planes"] = peer_timing::median(colour_conversion);
    state.counters["ratio_vs_ffmpeg"] = ratio;
    state.counters["goal_ratio"] = ratio / 1.2;
}
BENCHMARK(BM_TheoraRatioToFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

// The colour film alone to RGBA (no alpha), ours against ffmpeg converting
// it as `-threads 1 -pix_fmt rgba` does, in rounds as above at 1280x720
// (argument 720) and 640x480 (480): `ratio_vs_ffmpeg` with the table
// computed, `corrected_ratio_vs_ffmpeg` with a table one entry off its line
// (computed with a correction), `looked_up_ratio_vs_ffmpeg` with a table
// that has to be looked up; `conversion_to_planes` and the `corrected_` and
// `looked_up_` ones set each conversion against our planes alone;
// `planes_to_ffmpeg_planes` our planes against ffmpeg's, nothing converted
// (so that ffmpeg's conversion, `ffmpeg_rgba_ms` less `ffmpeg_planes_ms`,
// shows beside ours). Goals: at most ffmpeg's time, the conversion at most
// the planes'.
void BM_TheoraColourRatioToFfmpeg(benchmark::State& state)
{
    auto const& f = state.range(0) == 720 ? films() : films_640x480();
    if (!f.ok || !peer_decodes_colour(f)) {
        state.SkipWithError("ffmpeg missing");
        return;
    }
    if (!peer_is_the_program(f, false)) {
        state.SkipWithError("ffmpeg's libraries here do not make the ffmpeg program's RGBA of the film");
        return;
    }
    state.SetLabel(kPeer);
    auto const computed = table(), corrected = table(Kind::Corrected), looked_up = table(Kind::LookedUp);
    if (!computed.computed() || !corrected.computed() || looked_up.computed()) {
        state.SkipWithError("the tables are not of the kinds measured");
        return;
    }
    std::vector<std::uint8_t> out(1280 * 720 * 4);
    std::vector<double> ratios, corrected_ratios, looked_up_ratios, ours_ms, looked_up_ms, theirs_ms, theirs_planes_ms, conversion,
        corrected_conversion, looked_up_conversion, planes_ratios;
    for (auto _ : state) {
        double ours = 0, ours_corrected = 0, ours_looked_up = 0, planes = 0, theirs = 0, theirs_planes = 0;
        peer_timing::alternate(
            5,
            [&](int) {
                ours = decode_colour(f, computed, out, true) / kColourPasses;
                ours_corrected = decode_colour(f, corrected, out, true) / kColourPasses;
                ours_looked_up = decode_colour(f, looked_up, out, true) / kColourPasses;
                planes = decode_colour(f, computed, out, false) / kColourPasses;
            },
            [&](int round) {
                theirs = ffmpeg_colour_pass_seconds(f, round);
                theirs_planes = ffmpeg_colour_pass_seconds(f, round, true);
            },
            [&](int) {
                ratios.push_back(ours / theirs);
                corrected_ratios.push_back(ours_corrected / theirs);
                looked_up_ratios.push_back(ours_looked_up / theirs);
                ours_ms.push_back(ours * 1e3);
                looked_up_ms.push_back(ours_looked_up * 1e3);
                theirs_ms.push_back(theirs * 1e3);
                conversion.push_back((ours - planes) / std::max(planes, 1e-6));
                corrected_conversion.push_back((ours_corrected - planes) / std::max(planes, 1e-6));
                looked_up_conversion.push_back((ours_looked_up - planes) / std::max(planes, 1e-6));
                theirs_planes_ms.push_back(theirs_planes * 1e3);
                planes_ratios.push_back(planes / theirs_planes);
            });
    }
    state.counters["ours_ms"] = peer_timing::median(ours_ms);
    state.counters["looked_up_ms"] = peer_timing::median(looked_up_ms);
    state.counters["ffmpeg_rgba_ms"] = peer_timing::median(theirs_ms);
    state.counters["ratio_vs_ffmpeg"] = peer_timing::median(ratios);
    state.counters["corrected_ratio_vs_ffmpeg"] = peer_timing::median(corrected_ratios);
    state.counters["looked_up_ratio_vs_ffmpeg"] = peer_timing::median(looked_up_ratios);
    state.counters["conversion_to_planes"] = peer_timing::median(conversion);
    state.counters["corrected_conversion_to_planes"] = peer_timing::median(corrected_conversion);
    state.counters["looked_up_conversion_to_planes"] = peer_timing::median(looked_up_conversion);
    state.counters["ffmpeg_planes_ms"] = peer_timing::median(theirs_planes_ms);
    state.counters["planes_to_ffmpeg_planes"] = peer_timing::median(planes_ratios);
}
BENCHMARK(BM_TheoraColourRatioToFfmpeg)->Arg(720)->Arg(480)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
