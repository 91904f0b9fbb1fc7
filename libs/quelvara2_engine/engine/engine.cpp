// The game-2 engine object: its errors and events, construction and boot, the
// world and objects loaders, script lending and fatal errors.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/engine/script_host.h"
#include "quelvara2_engine/script/hand_over.h"
#include "quelvara2_engine/warp/faces.h"

#include "quelvara2_data/save.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_base/parallelism.h"
#include "quelvara_base/worker_pool.h"
#include "quelvara_codecs/apc.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace quelvara2_engine::engine {

namespace {

// Builds the engine in two stages, a constructor for settings and construct for game files, and
// boots it by running the script's start. The engine keeps the script in m_script and lends it out
// for each run: lend_in copies input and camera state into it, lend_back copies the results to the
// engine's own fields, and after_loan then deals with errors, missing labels and refused worlds
// that came up meanwhile. Loaders return an empty result or an error and post a notice for a file
// that is there but unusable. A script error ends in check_fatal, which attempts an emergency save
// and requests the quit.
constexpr std::string_view kEngineLog = "quelvara2_engine::engine";
namespace dn = quelvara2_data::defnames;
using quelvara2_data::Folder;

// The first slot of the emergency save and the last slot a save name holds.
constexpr std::uint8_t kEmergencyPlayer = 9;
// The search for a free emergency slot runs from here up to kLastSlot, both included.
constexpr std::uint8_t kEmergencyFirstSlot = 8;
constexpr std::uint8_t kLastSlot = 99;

// Adds the quotes and nothing else: a quote or backslash inside the text is not escaped.
std::string in_quotes(std::string_view s) { return fmt::format("\"{}\"", s); }

// The face memory of the engines of this process that ended, taken by the
// next boot instead of fresh pages (a program that boots the game again, a
// test or a fuzzer booting one per input): the faces of three cubes at most.
constexpr std::size_t kFaceSamples = warp::kWarpFaceSide * warp::kWarpFaceSide;
// Six faces to a cube, so 18 buffers cover the three face sets an engine holds (faces, work_faces
// and spare_faces).
constexpr std::size_t kKeptFaces = 18;
// The lock guards the list, because engines may end and boot on different threads. Every buffer in
// it has room for at least kFaceSamples values, which keep_face_memory checks before storing it.
struct KeptFaces {
    std::mutex lock;
    std::vector<std::vector<std::uint16_t>> faces;
};

// Never destroyed: an engine held until the program's end (in a static)
// still gives its faces back while the statics are destroyed.
KeptFaces& kept_faces()
{
    // The static holds a pointer, so no destructor of KeptFaces runs at exit; a plain static
    // object could be gone before the last engine returns its faces.
    static auto* const kept = new KeptFaces;
    return *kept;
}

// Empty face memory of a full face's capacity: kept memory when there is.
std::vector<std::uint16_t> face_memory()
{
    std::vector<std::uint16_t> face;
    {
        auto& kept = kept_faces();
        std::lock_guard lock(kept.lock);
        // The lock is held just for taking a buffer out. Writing fresh memory happens below, after
        // the lock is released, so that booting engines don't wait for each other's page writes.
        if (!kept.faces.empty()) {
            face = std::move(kept.faces.back());
            kept.faces.pop_back();
        }
    }
    // True when nothing was kept, since a new vector has no capacity. Assigning zeros allocates
    // the buffer and also writes it, which is what makes the system supply its pages now rather
    // than at the first decode.
    if (face.capacity() < kFaceSamples)
        face.assign(kFaceSamples, 0);
    // clear sets the size to zero but leaves the capacity, so the caller gets an empty face that
    // can grow to kFaceSamples values without allocating.
    face.clear();
    return face;
}

void keep_face_memory(std::vector<std::uint16_t>&& face)
{
    // A face that never got its full memory, or was moved from, is dropped here; storing it would
    // hand the next boot a buffer that has to be allocated again.
    if (face.capacity() < kFaceSamples)
        return;
    auto& kept = kept_faces();
    std::lock_guard lock(kept.lock);
    // When the list is full the buffer isn't moved from, and it is freed with the vector that owns
    // it.
    if (kept.faces.size() < kKeptFaces)
        kept.faces.push_back(std::move(face));
}

} // namespace

// ---- Errors and events ----

std::string message(EngineError const& e)
{
    // The switch has no default label, so a compiler with the usual warnings can point out a new
    // kind that has no text here.
    switch (e.kind) {
    case EngineErrorKind::DefnamesMissing:
        // A file that is there but cannot be read says why, never "not found".
        return e.reason.empty() ? std::string("scenar\\defnames.con not found") : fmt::format("scenar\\defnames.con: {}", e.reason);
    case EngineErrorKind::ChapterMissing:
        return "scenar\\chapi000.con missing or without a start";
    case EngineErrorKind::WamMissing:
        // An empty reason means the file was not found; a filled one comes from unreadable_words
        // and says why a file that exists could not be read. WarpMissing makes the same
        // distinction.
        return e.reason.empty() ? fmt::format("wam\\{} not found", e.name) : fmt::format("wam\\{}: {}", e.name, e.reason);
    case EngineErrorKind::WamInvalid:
        return fmt::format("wam\\{}: {}", e.name, e.reason);
    case EngineErrorKind::NoView:
        return fmt::format("wam\\{} has no view {}", e.name, e.view);
    case EngineErrorKind::WarpMissing:
        return e.reason.empty() ? fmt::format("datas_q2\\warp\\{} not found on the discs", e.name)
                                : fmt::format("datas_q2\\warp\\{}: {}", e.name, e.reason);
    case EngineErrorKind::WarpInvalid:
        return fmt::format("datas_q2\\warp\\{}: {}", e.name, e.reason);
    case EngineErrorKind::ScriptFailed:
        return fmt::format("script: {}", e.reason);
    case EngineErrorKind::GameFile:
        return fmt::format("{}: {}", e.name, e.reason);
    }
    // Reached just when kind holds a value that none of the cases above names.
    return "engine error";
}

// Gives one line of text per event, in the form of the type name followed by its fields in braces.
// The doubled braces in the formats print as single ones. std::visit needs an overload for each
// event type, so a new event without one here does not compile.
std::string debug_text(Event const& event)
{
    struct Visitor {
        std::string operator()(event::WorldLoaded const& e) const { return fmt::format("WorldLoaded {{ name: {} }}", in_quotes(e.name)); }
        std::string operator()(event::ViewEntered const& e) const
        {
            return fmt::format("ViewEntered {{ view: {}, warp: {}, disc: {} }}", e.view, in_quotes(e.warp), e.disc);
        }
        std::string operator()(event::ZoneClicked const& e) const
        {
            return fmt::format("ZoneClicked {{ view: {}, zone: {}, kind: {}, value: {} }}", e.view, e.zone, e.kind, e.value);
        }
        std::string operator()(event::SpriteClicked const& e) const
        {
            return fmt::format("SpriteClicked {{ slot: {}, id: {}, click: {} }}", e.slot, e.id, e.click);
        }
        std::string operator()(event::MoveStarted const& e) const
        {
            return fmt::format("MoveStarted {{ target: {}, link: {}, turn: {} }}", e.target, e.link, e.turn);
        }
        std::string operator()(event::Arrival const& e) const { return fmt::format("Arrival {{ from: {}, view: {} }}", e.from, e.view); }
        std::string operator()(event::Variable const& e) const { return fmt::format("Variable {{ name: {}, value: {} }}", in_quotes(e.name), e.value); }
        std::string operator()(event::Routine const& e) const { return fmt::format("Routine {{ name: {} }}", in_quotes(e.name)); }
        std::string operator()(event::Film const& e) const
        {
            // Indexed by the step's numeric value, so the words must stay in the order of the enum
            // and a new step needs its word here.
            static constexpr std::string_view kSteps[] = { "Started", "Refused", "Cut", "Finished", "Skipped" };
            return fmt::format("Film {{ name: {}, step: {}, frames: {} }}", in_quotes(e.name), kSteps[static_cast<std::size_t>(e.step)], e.frames);
        }
        std::string operator()(event::Music const& e) const
        {
            return fmt::format("Music {{ name: {}, track: {}, mark: {} }}", in_quotes(e.name), e.track, e.mark);
        }
        std::string operator()(event::Sound const& e) const
        {
            return fmt::format("Sound {{ name: {}, slot: {}, voice: {} }}", in_quotes(e.name), e.slot, e.voice);
        }
        std::string operator()(event::Fatal const& e) const
        {
            // save is empty when no emergency save was written; it then prints None without
            // quotes, which tells it apart from a slot name.
            return fmt::format("Fatal {{ text: {}, save: {} }}", in_quotes(e.text), e.save ? in_quotes(*e.save) : std::string("None"));
        }
        std::string operator()(event::Puzzle const& e) const
        {
            static constexpr std::string_view kSteps[] = { "Routine", "NotPorted", "ZoneClick", "RefusedWorld", "CrossPlaced", "CrossTaken",
                "StarPlaced", "StarTaken", "CharacterClick", "CameraReset", "SpriteLoad", "Soul",
                "FirefliesClick", "OctopusQuit", "OctopusScan", "OctopusCommand" };
            // The step is compared with the table's size before it is used as an index, so a step
            // past the last word prints as "?". The routine is printed in hexadecimal: 255 gives
            // 0xFF.
            auto const step = static_cast<std::size_t>(e.step);
            return fmt::format("Puzzle {{ step: {}, routine: 0x{:X}, a: {}, b: {}, name: {} }}", step < std::size(kSteps) ? kSteps[step] : "?",
                e.routine, e.a, e.b, in_quotes(e.name));
        }
    };
    return std::visit(Visitor {}, event);
}

// ---- Construction ----

Engine::Engine(Q2Files files, std::uint8_t precision, std::uint32_t width, std::uint32_t height)
    : m_files(std::move(files))
    , m_camera(precision, width, height)
    , m_screen_w(width)
    , m_screen_h(height)
    , m_draw_w(width)
    , m_draw_h(height)
    , m_screen_setting_w(width)
    , m_screen_setting_h(height)
{
    m_renderer.face = 512;
    m_renderer.sampling = warp::Sampling::Wrap512;
    m_renderer.width = width;
    m_renderer.height = height;
    m_renderer.fpu = precision;
    // Read once, at construction; the renderer keeps this value until something sets the field
    // again.
    m_renderer.shared_clip_points = m_enhancements.fix(enhancements::BugFix::CubeSeams);
    m_look.sensitivity = 2000;
    // The same two limits that per_view_reset restores, so the state before the first view matches
    // the state after a reset.
    m_look.yaw_limit = -1;
    m_look.pitch_limit = 70;
    m_host = std::make_unique<ScriptHost>(*this);
}

// Offers the memory of all three face sets to the next boot. keep_face_memory decides which
// buffers it takes; the others are freed with the engine's members.
Engine::~Engine()
{
    for (auto* faces : { &m_world.faces, &m_world.work_faces, &m_world.spare_faces })
        for (auto& face : *faces)
            keep_face_memory(std::move(face));
}

// Loads what the engine needs before any script runs. A missing or damaged file is logged and
// leaves its part empty instead of stopping construction, so a blank engine can exist without game
// files. boot is stricter and refuses missing definitions before it gets here.
void Engine::construct(std::uint8_t world)
{
    m_world_number = world;
    m_saves.record = grids::save_extra_at_start();
    if (auto bytes = m_files.read(Folder::Scenar, "defnames.con")) {
        if (auto parsed = dn::DefNames::parse(*bytes))
            m_defnames = std::move(*parsed);
        else
            quelvara_base::log::warn(kEngineLog, "{}", dn::message(parsed.error()));
    } else {
        quelvara_base::log::warn(kEngineLog, "{}",
            message(EngineError { .kind = EngineErrorKind::DefnamesMissing, .reason = unreadable_words(m_files, Folder::Scenar, "defnames.con") }));
    }
    m_interface_bank = whole_bank(m_files, Folder::Spr, "interfac.spr", m_files.read(Folder::Spr, "interfac.spr"));
    if (!m_interface_bank)
        quelvara_base::log::warn(kEngineLog, "spr\\interfac.spr missing or unreadable: no cursor");
    // The world number picks the bank, so a world outside 1 to 6 leaves the engine without one.
    m_objects_bank = load_objects_bank(m_files, world);
    auto names = m_files.read(Folder::Loc, "Messages.txt");
    // An absent file and an empty one take the same path: no names are parsed, and the notice
    // below is posted just for a file that is there.
    if (names && !names->empty()) {
        // A cut file gives neither its names nor its messages: the game goes
        // on as without the file, and the player is told.
        auto parsed = quelvara2_data::messages::ObjectNames::parse_whole(*names, m_files.text_code_page());
        if (parsed) {
            m_object_names = std::move(*parsed);
            // The raw bytes are moved after parsing has succeeded. On failure they stay in names,
            // whose size the notice still needs, and the names and message texts are thus set
            // together or not at all.
            m_ui_state.message_texts = std::move(*names);
        } else {
            auto const why = quelvara2_data::messages::message(parsed.error());
            quelvara_base::log::warn(kEngineLog, "loc\\Messages.txt cut short ({}): no object names", why);
            tell_unusable(m_files, Folder::Loc, "Messages.txt", names->size(), quelvara_base::Trouble::Cut, std::string(why));
        }
    } else {
        auto const why = unreadable_words(m_files, Folder::Loc, "Messages.txt");
        quelvara_base::log::warn(
            kEngineLog, "loc\\Messages.txt {}: no object names", why.empty() ? std::string_view("not found") : std::string_view(why));
        // Posts nothing when the file is simply absent; an empty or unreadable one reaches the
        // player as a notice.
        tell_if_there(m_files, Folder::Loc, "Messages.txt", names);
    }
    load_ui_texts();
    m_camera.set_fov(static_cast<std::uint32_t>(m_screen_w), static_cast<std::uint32_t>(m_screen_h), camera::kDefaultFov);
    m_anims.blend = quelvara2_data::spw::Blend::rgb565();
    // The entry's name is compared again after find, so an entry returned under a different
    // spelling is not watched. Without an exact match, watched keeps its earlier value.
    if (auto id = m_defnames.find(dn::kObjects, "CHEVAL"); id && m_defnames.entries(dn::kObjects)[*id].name == "CHEVAL")
        m_anims.watched = static_cast<std::int32_t>(*id);
}

// Makes an engine with its files loaded but no script, so m_script is null. Methods that use the
// script check for that; start_new_game, for one, then returns success without doing anything.
std::unique_ptr<Engine> Engine::blank(Q2Files files, std::uint8_t precision, std::uint32_t width, std::uint32_t height, std::uint8_t world)
{
    std::unique_ptr<Engine> e(new Engine(std::move(files), precision, width, height));
    e->construct(world);
    return e;
}

// Checks the definitions and creates the script first, so that either failure returns before an
// engine is built. files is still needed for the error's reason and is moved into the engine
// afterwards. The engine is then built for world 1, given its face memory and its script, and the
// script's own boot decides whether the caller gets it.
std::expected<std::unique_ptr<Engine>, EngineError> Engine::boot(Q2Files files, std::uint8_t precision, std::uint32_t width, std::uint32_t height)
{
    auto defnames = files.read(Folder::Scenar, "defnames.con");
    if (!defnames)
        return std::unexpected(
            EngineError { .kind = EngineErrorKind::DefnamesMissing, .reason = unreadable_words(files, Folder::Scenar, "defnames.con") });
    auto script = Script::create(*defnames);
    if (!script)
        return std::unexpected(EngineError { .kind = EngineErrorKind::ScriptFailed, .reason = script.error() });
    auto engine = blank(std::move(files), precision, width, height, 1);
    // The memory of the views' faces is written now, at the start (or taken
    // from an engine of this process that ended), and kept empty: the first
    // views entered during passes decode into it instead of writing fresh
    // pages, whose first writing costs much on a busy machine.
    for (auto* faces : { &engine->m_world.faces, &engine->m_world.work_faces, &engine->m_world.spare_faces })
        for (auto& face : *faces)
            face = face_memory();
    // The worker pool's threads start now as well, not in the first HD pass.
    quelvara_base::start_pool_threads(quelvara_base::available_parallelism().value_or(1));
    // The script moves in after construct has finished, so nothing in the loading above can run
    // script commands.
    engine->m_script = std::make_unique<Script>(std::move(*script));
    auto booted = engine->with_script([](Script& s, script::host::Host& host) { return s.boot(host); });
    // Two conditions: the loan must have given a result, and that result must be true. Otherwise a
    // recorded script error explains the failure, and without one the chapter is reported as
    // missing or without a start.
    if (booted && *booted)
        return engine;
    if (engine->m_script && engine->m_script->error)
        return std::unexpected(engine->script_error());
    return std::unexpected(EngineError { EngineErrorKind::ChapterMissing });
}

std::expected<void, EngineError> Engine::start_new_game()
{
    if (!m_script)
        return {};
    // The loan's result is not used; a failure shows in the script's error field, which is read
    // right after.
    with_script([](Script& s, script::host::Host& host) { s.init_walk_once(host); });
    if (m_script && m_script->error)
        return std::unexpected(script_error());
    return {};
}

EngineError Engine::script_error() const
{
    // A game file the script stopped on is told rather than the script's
    // words, which the log keeps.
    if (m_fatal_file)
        return EngineError { .kind = EngineErrorKind::GameFile, .name = m_fatal_file->file, .reason = m_fatal_file->reason };
    return EngineError { .kind = EngineErrorKind::ScriptFailed, .reason = m_script && m_script->error ? *m_script->error : std::string() };
}

// Worlds 2 and 6 share objyuc.spr, and the table is indexed by world minus one: world 3 reads
// objchine.spr. World 0 or anything above 6 returns nothing, without a log line or notice.
std::optional<SprBank> load_objects_bank(Q2Files const& files, std::uint8_t world)
{
    static constexpr std::array<std::string_view, 6> kFiles { "objeire.spr", "objyuc.spr", "objchine.spr", "objshamb.spr", "objtibet.spr", "objyuc.spr" };
    if (world < 1 || world > 6)
        return std::nullopt;
    auto name = kFiles[world - 1u];
    auto bank = whole_bank(files, Folder::Spr, name, files.read(Folder::Spr, name));
    if (!bank)
        quelvara_base::log::warn(kEngineLog, "spr\\{} missing or unreadable: no object in hand", name);
    return bank;
}

// Unlike load_objects_bank it reads through read_game_file, so a name that climbs out of the
// sprite folder is refused before any reading.
std::optional<SprBank> Engine::load_bank(std::string_view name) const
{
    auto bank = whole_bank(m_files, Folder::Spr, name, read_game_file(m_files, Folder::Spr, name));
    if (!bank)
        quelvara_base::log::warn(kEngineLog, "spr\\{} missing or unreadable", name);
    return bank;
}

// Parses a bank that was already read, and accepts it just when it is complete. The caller passes
// the bytes, and the name serves for the notices. Null bytes mean the read failed; empty bytes
// count as unusable too.
std::optional<SprBank> whole_bank(Q2Files const& files, Folder kind, std::string_view name, std::optional<std::vector<std::uint8_t>> const& bytes)
{
    if (!bytes || bytes->empty()) {
        tell_if_there(files, kind, name, bytes);
        return std::nullopt;
    }
    auto bank = SprBank::parse_whole(*bytes);
    if (bank)
        return std::move(*bank);
    // Any parse error other than NotSpriteBank means the data began as a bank but did not hold
    // together, so the player is told it is cut rather than not valid.
    bool const cut = bank.error() != quelvara2_data::spr::Error::NotSpriteBank;
    tell_unusable(files, kind, name, bytes->size(), cut ? quelvara_base::Trouble::Cut : quelvara_base::Trouble::NotValid,
        std::string(quelvara2_data::spr::message(bank.error())));
    return std::nullopt;
}

// Splits the name at both slash kinds and refuses it when a whole part is "..". So "a\..\b" is
// refused, while "a..b" passes because its dots are within a longer part. An empty name passes.
bool stays_in_folder(std::string_view name)
{
    std::size_t start = 0;
    // The comparison includes equality so that the part after a trailing separator is looked at as
    // well; substr accepts a start equal to the size and gives an empty part. After the last part,
    // start becomes size plus one and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Reads a file and posts the notice for one that is there but unreadable or empty. An absent file
// gets no notice, and the caller decides what that means. An empty file still comes back as an
// empty vector, not as nullopt, so callers must be ready for zero bytes.
std::optional<std::vector<std::uint8_t>> read_game_file(Q2Files const& files, Folder kind, std::string_view name)
{
    if (!stays_in_folder(name)) {
        quelvara_base::log::warn(kEngineLog, "{}: a name that leaves its folder, not read", name);
        return std::nullopt;
    }
    auto bytes = files.read(kind, name);
    if (!bytes) {
        if (files.unreadable(kind, name))
            tell_unusable(files, kind, name);
    } else if (bytes->empty()) {
        tell_unusable(files, kind, name, 0);
    }
    return bytes;
}

// Turns the path's forward slashes into backslashes, the form in which notices show game files.
std::string shown_path(Folder kind, std::string_view name)
{
    auto path = quelvara2_data::folder_path(kind, name);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Picks the trouble from the strongest evidence first. With a read size the file was read: 0 gives
// Empty, any other size gives the caller's trouble. Without one, the recorded reading error
// decides, and with no such error the file counts as NotFound. The trouble argument therefore has
// no effect unless bytes were read.
quelvara_base::Trouble trouble_of_file(Q2Files const& files, Folder kind, std::string_view name, std::optional<std::size_t> read_size,
    quelvara_base::Trouble trouble)
{
    if (read_size)
        return *read_size == 0 ? quelvara_base::Trouble::Empty : trouble;
    if (auto reason = files.unreadable(kind, name))
        return quelvara_base::trouble_of(*reason);
    return quelvara_base::Trouble::NotFound;
}

// An empty result means that no reading error is known for the file; message relies on this to
// choose between "not found" and a reason.
std::string unreadable_words(Q2Files const& files, Folder kind, std::string_view name)
{
    if (auto reason = files.unreadable(kind, name))
        return std::string(quelvara_base::message(quelvara_base::trouble_of(*reason)));
    return {};
}

// Every file notice about a whole game file in these helpers goes through here, so the shown path
// and the choice of trouble stay the same for all loaders.
void tell_unusable(Q2Files const& files, Folder kind, std::string_view name, std::optional<std::size_t> read_size, quelvara_base::Trouble trouble,
    std::string detail)
{
    quelvara_base::post_notice(
        quelvara_base::FileNotice::game_file(shown_path(kind, name), trouble_of_file(files, kind, name, read_size, trouble), std::move(detail)));
}

// A truncated stream is told as cut, any other decoding error as not valid. For an empty file the
// decoder's words are left out, since the trouble becomes Empty whatever the error says.
void tell_decode_failure(Q2Files const& files, Folder kind, std::string_view name, std::size_t read_size, quelvara_codecs::DecodeError const& error)
{
    bool const cut = error.kind == quelvara_codecs::DecodeErrorKind::Truncated;
    tell_unusable(files, kind, name, read_size, cut ? quelvara_base::Trouble::Cut : quelvara_base::Trouble::NotValid,
        read_size == 0 ? std::string() : error.message());
}

// Compares the sample count in the header with the file's size, so a cut sound is found from its
// header alone, without reading the data. Returns true when it posted a notice; a header that does
// not parse gives false and no notice.
bool tell_cut_apc(Q2Files const& files, Folder kind, std::string_view name, std::span<const std::uint8_t> header, std::uint64_t file_size)
{
    auto const parsed = quelvara_codecs::apc::ApcHeader::parse(header);
    // The size test also protects the subtraction below: both values are unsigned, and a file
    // shorter than the header would wrap to a huge data size.
    if (!parsed || file_size < quelvara_codecs::apc::kHeaderSize)
        return false;
    std::uint64_t const data = file_size - quelvara_codecs::apc::kHeaderSize;
    if (parsed->holds_all(data))
        return false;
    // Each data byte holds two samples, so 1000 bytes of data are shown as 2000 samples.
    tell_unusable(files, kind, name, static_cast<std::size_t>(file_size), quelvara_base::Trouble::Cut,
        fmt::format("its header counts {} samples, its data holds {}", parsed->total_samples(), data * 2));
    return true;
}

// For files the game can do without: a read that gave bytes or a recorded reading error posts a
// notice, while plain absence stays silent. A null read passes no size on, so that the reading
// error is what names the trouble.
void tell_if_there(Q2Files const& files, Folder kind, std::string_view name, std::optional<std::vector<std::uint8_t>> const& read)
{
    if (read || files.unreadable(kind, name))
        tell_unusable(files, kind, name, read ? std::optional(read->size()) : std::nullopt);
}

// Returns WamMissing when there are no bytes and WamInvalid when they do not parse. A world file
// that is merely cut is a success, with a notice posted.
std::expected<quelvara2_data::wam::Wam, EngineError> load_wam(Q2Files const& files, std::string_view name)
{
    auto bytes = read_game_file(files, Folder::Wam, name);
    if (!bytes)
        return std::unexpected(
            EngineError { .kind = EngineErrorKind::WamMissing, .name = std::string(name), .reason = unreadable_words(files, Folder::Wam, name) });
    auto parsed = quelvara2_data::wam::Wam::parse(*bytes);
    if (!parsed)
        return std::unexpected(EngineError {
            .kind = EngineErrorKind::WamInvalid, .name = std::string(name), .reason = std::string(quelvara2_data::wam::message(parsed.error())) });
    // A world cut inside a chunk still loads what came before it; the views
    // it lost are met later, so the player learns of the cut now.
    if (parsed->cut)
        tell_unusable(files, Folder::Wam, name, bytes->size(), quelvara_base::Trouble::Cut, "its last chunk ends past the end of the file");
    return std::move(*parsed);
}

// ---- Lending ----

std::pair<bool, std::int32_t> Engine::lend_in(Script& s)
{
    s.click_pending = m_input.click_pending;
    s.click_state = m_input.right_state;
    s.click_pending_after = m_input.double_click;
    script::hand_over_arrival(s, m_move.arrival_angles);
    s.precision = m_camera.fpu;
    return { s.hand_drawn, s.hand_slot };
}

// Takes the script's results back after a run. The click fields return to the input fields they
// came from, because the script may have used up a click; skipping this would offer the same click
// again at the next loan.
void Engine::lend_back(Script& s, std::pair<bool, std::int32_t> cursor_before)
{
    m_input.click_pending = s.click_pending;
    m_input.right_state = s.click_state;
    m_input.double_click = s.click_pending_after;
    std::pair<bool, std::int32_t> const cursor_now { s.hand_drawn, s.hand_slot };
    // Hides the cursor when the run changed the hand state and left it not drawn. From (true, 3)
    // to (false, 3) it is hidden; an unchanged (false, 3) leaves alone a cursor that something
    // else has shown.
    if (cursor_now != cursor_before && !s.hand_drawn)
        m_ui.cursor.shown = false;
    m_move.arrival_angles = script::arrival_angles(s);
    std::int32_t const object = s.key_value(script::key::ObjetEnMain);
    if (s.hand_changed)
        m_ui.hand = HandSprite { true, 1, object, s.hand_sprite };
    else
        m_ui.hand.shown = false;
    // This interpreter keeps no second hand: the second hand sprite follows
    // the cleared flag.
    m_ui.second_hand.shown = false;
    // The engine's copies of four script variables are refreshed at each return, so that they
    // match what the run left behind.
    m_copies.objetenmain = object;
    m_copies.cliczone = s.key_value(script::key::ClicZone);
    m_copies.clicperso = s.key_value(script::key::ClicPerso);
    m_copies.clicobjet = s.key_value(script::key::ClicObjet);
}

// The order matters. A pending engine error is put into the script first and check_fatal comes
// last, so an error raised during the loan leads to the emergency save at the end of that same
// loan.
void Engine::after_loan()
{
    // An engine error raised while the script was lent out reaches the
    // script at the end of every loan, not only after animation commands.
    if (m_script && m_pending_fatal) {
        auto text = std::move(*m_pending_fatal);
        m_pending_fatal.reset();
        m_script->fail(text);
    }
    tell_missing_label();
    after_refused_place();
    check_fatal();
}

void Engine::tell_missing_label()
{
    if (!m_script || !m_script->missing_label)
        return;
    // The label is taken out before anything else, so one miss is handled once, even when no
    // chapter name is known and nothing is told.
    auto const label = *std::exchange(m_script->missing_label, std::nullopt);
    if (m_chapter_read.empty())
        return;
    // The jump goes nowhere, as it always did; the player is told once for
    // the file, since a chapter cut between two lines loses its later labels.
    quelvara_base::log::warn(kEngineLog, "scenar\\{}: no label /{} for a /go", m_chapter_read, label);
    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown_path(Folder::Scenar, m_chapter_read), quelvara_base::Trouble::NotValid,
        fmt::format("it has no label /{} that a /go jumps to, and may be cut short; the lines after that label do not run", label)));
}

void Engine::after_refused_place()
{
    if (!m_refused_world)
        return;
    emit(event::Puzzle { event::PuzzleStep::RefusedWorld, 0, 0, 0, *m_refused_world });
    // Cleared before the script is lent out again below: the end of that loan comes back to this
    // method, which must then find nothing to do.
    m_refused_world.reset();
    // The script goes on from its stop in any case; its world follows the
    // world file that stays loaded, unless that one is no world (0).
    auto const number = world_number(m_world.world_name);
    // Clears the stop so the script can continue, then sets Monde to the loaded world's number if
    // it differs. If the script asked for world 4 and world 2 stayed loaded, Monde goes back to 2;
    // if it already says 2, set_monde is not run.
    with_script([&](Script& s, script::host::Host& host) {
        s.stop = false;
        if (number && *number != 0 && s.key_value(script::key::Monde) != *number) {
            s.set_key(script::key::Monde, *number);
            s.set_monde(host, *number, false);
        }
    });
    // The view state is reset on both sides, the engine's here and the script's in the call below,
    // so neither keeps clicks or limits from the refused move.
    per_view_reset();
    if (m_script)
        m_script->view_reset();
}

// Puts back what belongs to a single view: look limits, clicked items, hand sprites and the
// waiting click. Without the last, a click made in the old view could act in the new one.
void Engine::per_view_reset()
{
    m_copies.vue = static_cast<std::int32_t>(m_world.view);
    m_look.yaw_limit = -1;
    m_look.pitch_limit = 70;
    m_copies.cliczone = m_copies.clicobjet = m_copies.clicperso = m_copies.objetenmain = 0;
    m_ui.hand.shown = false;
    m_ui.second_hand.shown = false;
    m_input.click_pending = false;
}

// While the script is in place its own value is returned. While it is lent out m_script is null,
// and the value comes from m_lent_vars, indexed by the variable's number in the definitions. An
// unknown name, a number past the end or no lent values gives nullopt.
std::optional<std::int32_t> Engine::script_var_or_lent(std::string_view name) const
{
    if (m_script)
        return m_script->var(name);
    if (m_lent_vars) {
        auto id = m_defnames.id(dn::kVariables, name);
        if (id && *id < m_lent_vars->size())
            return (*m_lent_vars)[*id];
    }
    return std::nullopt;
}

// Writes the engine's copy and the script's variable together, since lend_back would otherwise
// replace the copy with the script's older value.
void Engine::set_cliczone(std::int32_t value)
{
    m_copies.cliczone = value;
    if (m_script)
        m_script->set_key(script::key::ClicZone, value);
}

// ---- Fatal errors ----

void Engine::check_fatal()
{
    // The flag makes the first script error the one that counts: later calls return here, so there
    // is one emergency save attempt and one Fatal event.
    if (m_fatal_handled || !m_script || !m_script->error)
        return;
    std::string const text = *m_script->error;
    m_fatal_handled = true;
    quelvara_base::log::error(kEngineLog, "fatal error: {}: emergency save and quit", text);
    std::optional<std::string> saved;
    // The save is attempted just when the script has a current view; an error before the first
    // view goes straight to the quit.
    if (m_script->current_view) {
        // save_slot receives a slot but no player, so the player number is switched before it is
        // called.
        m_player_number = kEmergencyPlayer;
        // Each emergency save takes player 9's lowest free slot from 8, so
        // that an earlier one is never overwritten.
        if (m_store) {
            // With slots 8 and 9 taken, the save goes to 10. The search ends at the first free
            // slot, whether or not writing to it succeeds.
            for (unsigned slot = kEmergencyFirstSlot; slot <= kLastSlot && !saved; ++slot) {
                auto name = slot_entry(kEmergencyPlayer, static_cast<std::uint8_t>(slot));
                if (m_store->read(name))
                    continue;
                if (save_slot(static_cast<std::uint8_t>(slot)))
                    saved = name;
                else
                    quelvara_base::log::error(kEngineLog, "{}: the emergency save could not be written", name);
                break;
            }
            if (!saved)
                quelvara_base::log::error(kEngineLog, "no free save slot for the emergency save");
        }
    }
    // The quit is requested whatever became of the save, and the event carries the slot name when
    // there is one, together with the game file that caused the error, if known.
    m_quit_requested = true;
    emit(event::Fatal { text, saved, m_fatal_file });
}

// With the script in place the error is handled at once. While it is lent out the text waits in
// m_pending_fatal until after_loan passes it on. The first waiting text is kept, as later ones are
// often consequences of it; all are logged.
void Engine::engine_fatal(std::string text)
{
    if (m_script) {
        m_script->fail(text);
        check_fatal();
        return;
    }
    quelvara_base::log::error(kEngineLog, "{}", text);
    if (!m_pending_fatal)
        m_pending_fatal = std::move(text);
}

// Records the failure inside a loan rather than calling check_fatal itself; the handling follows
// when that loan ends.
void Engine::original_fatal(std::string_view text)
{
    quelvara_base::log::error("quelvara2_engine::engine::blackbird", "{}", text);
    with_script([&](Script& s, script::host::Host&) { s.fail(std::string(text)); });
}

void Engine::run_command(std::string_view text)
{
    with_script([&](Script& s, script::host::Host& host) { s.run_command(host, text); });
}

// Gives an id's name from one section of the definitions. An id that is negative or past the last
// entry is returned as its number, so -1 gives "-1" and the result can always be shown.
std::string Engine::name_of(std::uint8_t section, std::int32_t id) const
{
    auto entries = m_defnames.entries(section);
    if (id >= 0 && static_cast<std::size_t>(id) < entries.size())
        return entries[static_cast<std::size_t>(id)].name;
    return std::to_string(id);
}

} // namespace quelvara2_engine::engine
