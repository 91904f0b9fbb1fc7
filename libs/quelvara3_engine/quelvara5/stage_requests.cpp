// Game 5's stage: the game manager's requests, the script side's events
// and the start of every frame's stage work.
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara3_data/files.h"
#include "quelvara_base/overloaded.h"
#include "quelvara_base/regular_file.h"

#include <fmt/format.h>

#include <type_traits>

namespace quelvara3_engine::quelvara5_play {

using quelvara_base::Overloaded;

// Gives the kind followed by the quoted text, such as File("intro.lua"). The starting value of
// kind also covers a value outside the three cases.
std::string site_text(engine::ErrorSite const& site)
{
    std::string_view kind = "String";
    switch (site.kind) {
    case engine::ErrorSite::Kind::Load: kind = "Load"; break;
    case engine::ErrorSite::Kind::File: kind = "File"; break;
    case engine::ErrorSite::Kind::String: kind = "String"; break;
    }
    return fmt::format("{}(\"{}\")", kind, lossy(site.text));
}

// ---------------------------------------------------------------------------
// Requests

bool Stage::request(engine::Request const& request)
{
    namespace r = engine::requests;
    // Only LoadView can answer false, when the view doesn't load. std::visit needs a handler for
    // every alternative, so a new request type won't compile until it is handled here.
    return std::visit(Overloaded {
                          [&](r::LoadView const& s) { return load_view(s.scene, s.view).has_value(); },
                          [&](r::TransitionFov const& s) {
                              // The angle is kept in radians, as camera() passes it to set_fov
                              // without converting it.
                              m_camera.fov = s.radians;
                              m_darkness = s.fade;
                              return true;
                          },
                          [&](r::TransitionEnd const&) {
                              // The field of view stays as the transition left it.
                              m_darkness = 0;
                              return true;
                          },
                          [&](r::DeleteAutosave const&) {
                              // The answer is true even without a save store, so it says nothing
                              // about whether a slot was removed.
                              if (m_saves)
                                  m_saves->remove("autoslot");
                              return true;
                          },
                          [&](r::GameEnded const&) {
                              // Ended and reset games share the same teardown, with the options
                              // reset after end_game. Only an ended game also queues a request for
                              // the menu.
                              end_game();
                              m_options.reset_after_game();
                              m_menu_requests.push_back({ MenuRequest::GameEnded, {} });
                              return true;
                          },
                          [&](r::GameReset const&) {
                              end_game();
                              m_options.reset_after_game();
                              return true;
                          },
                          [&](r::SubjectMenu const& s) {
                              // A fresh menu replaces any earlier one, dropping its subjects,
                              // icons and state before the new character is set.
                              // menu_wants_subjects then works on this object.
                              m_subject_menu = SubjectMenu {};
                              m_subject_menu->character = s.character;
                              return true;
                          },
                      },
        request);
}

// ---------------------------------------------------------------------------
// Events

void Stage::event(engine::Event const& event)
{
    namespace e = engine::events;
    using quelvara_base::log::Level;
    // The events with empty bodies are ignored on purpose, but they still need handlers because
    // std::visit must cover every alternative.
    std::visit(Overloaded {
                   [&](e::Resuming const&) { },
                   [&](e::Finished const&) { },
                   [&](e::CallTrace const&) { },
                   [&](e::ScriptMissing const& s) {
                       std::string const path = lossy(s.path);
                       // A script that is there but cannot be read is told
                       // with the reader's reason, never as missing.
                       std::optional<quelvara_base::OpenError> refusal;
                       // The path has to pass stays_inside before the file store is asked about
                       // it. Without a store, or with a path that fails the check, refusal stays
                       // empty and the script is reported as missing.
                       if (m_files && stays_inside(path))
                           refusal = quelvara3_data::refusal_of(*m_files, path);
                       if (refusal) {
                           warn(fmt::format("script unreadable: {}: {}", path, quelvara_base::message(*refusal)));
                           // There is room for one fault, so a later one replaces it.
                           m_script_fault = ScriptFault { path, std::string(quelvara_base::message(*refusal)) };
                       } else {
                           warn(fmt::format("script missing: {}", path));
                           m_script_fault = ScriptFault { path, "not found" };
                       }
                   },
                   [&](e::BindingMessage const& s) { info(fmt::format("{}: {}", engine::binding_name(s.binding), lossy(s.text))); },
                   [&](e::ScriptFailed const& s) {
                       // The log line names the kind of site through site_text, while the stored
                       // fault keeps only the site's bare text beside the message.
                       note(Level::Error, fmt::format("Lua error in {}: {}", site_text(s.site), lossy(s.message)));
                       m_script_fault = ScriptFault { lossy(s.site.text), lossy(s.message) };
                   },
                   [&](e::Log const& s) { note(Level::Debug, lossy(s.text)); },
               },
        event);
}

// ---------------------------------------------------------------------------
// The frame

void Stage::update_start(double dt, bool free_look)
{
    // The order matters: the clock moves first, a finished film is closed before the camera and
    // dialogue steps, and film_update_end runs last so that it sees what those steps did.
    m_clock += dt;
    // A film that reached its end in the last frame ends now.
    film_update_start();
    if (free_look)
        camera_step(static_cast<float>(dt));
    // A waited look runs camera_step even when free look is off. If no turn is active, as when
    // centring_start found the zone already near the centre, the step answers true at once and the
    // wait ends in this same frame.
    if (m_camera.look_wait) {
        std::uint32_t const w = m_camera.look_saved;
        if (camera_step(static_cast<float>(dt))) {
            // Restoring comes only after the step is done, because it clears turn.active and would
            // cut a running turn short. look_saved serves as the moving type to go back to.
            camera_restore(w);
            m_camera.look_wait = false;
            m_waited_done = true;
        }
    }
    if (m_dialog)
        dialog_step(dt);
    // The clock of a film started since the last frame, then its step.
    film_update_end();
}

} // namespace quelvara3_engine::quelvara5_play
