// The typed game-folder path: the text field the library window shows when
// no system folder picker runs here. Keys and text go in, its state and the
// folder accepted come out; the window only feeds events and draws it.
#pragma once

#include "quelvara_app/library/library_art.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_app::typed_path {

enum class Error : std::uint8_t {
    Empty,       // nothing but white space was typed
    NotAbsolute, // the path does not start at / (or ~)
    NotLocal,    // a file address that names another computer, or a bad one
    NotFound,    // nothing is at the path
    NotFolder,   // a file, not a folder
};
std::string_view message(Error error);

// The folder a typed text names: white space and one pair of quotes around
// it dropped (as a terminal's copy gives them), "~" for the home folder, a
// "file://" address as the file managers copy it; checked to be a folder.
std::expected<std::filesystem::path, Error> folder_of(std::string_view text, std::filesystem::path const& home);

enum class Key : std::uint8_t { Backspace, Enter, Escape };
enum class Answer : std::uint8_t { Editing, Accepted, Cancelled };

class Field {
public:
    // Paths are at most this long (the longest path Linux takes).
    static constexpr std::size_t kMaxBytes = 4096;

    Field(std::string prompt, std::filesystem::path home) : m_prompt(std::move(prompt)), m_home(std::move(home)) { }

    // Typed text (UTF-8): control characters and invalid bytes are dropped;
    // what would pass kMaxBytes is cut at a character's boundary.
    void type(std::string_view text);
    // The clipboard's text: its first line, typed.
    void paste(std::string_view text);
    // Backspace takes the last character off; Enter accepts an existing
    // folder (else the note says why and the field stays); Escape cancels.
    Answer key(Key key);

    std::string const& text() const { return m_text; }
    std::string const& prompt() const { return m_prompt; }
    // Why the last Enter was refused, or that a paste was cut; empty for none.
    std::string const& note() const { return m_note; }
    // The folder, once accepted.
    std::optional<std::filesystem::path> const& folder() const { return m_folder; }

    // Paints the page (background, panel, the field's box and caret) into the
    // frame (exactly picture width x 480) and returns its texts in drawing
    // order, the way the library screen does.
    std::vector<launcher_art::Item> draw_scene(std::span<std::uint16_t> frame, std::uint32_t width) const;

private:
    std::string m_prompt;
    std::filesystem::path m_home;
    std::string m_text;
    std::string m_note;
    std::optional<std::filesystem::path> m_folder;
};

// The hint line under the field, with the platform's paste key.
std::string_view hint_line();

// The prompt cut into lines no wider than `max_width` in the prompt's style,
// at spaces where it can.
std::vector<std::string> wrap_prompt(std::string_view prompt, float max_width);

} // namespace quelvara_app::typed_path
