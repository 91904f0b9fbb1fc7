// The desktop portal's folder chooser (org.freedesktop.portal.FileChooser)
// over the session bus, spoken on the bus's own socket: the few D-Bus
// messages it takes, written and read, and the chosen file URI as a path.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_app::portal {

enum class Error : std::uint8_t {
    NoBus,     // no session bus, or it cannot be reached
    Refused,   // the bus refused to let us in
    NoPortal,  // the call was answered with an error: no portal runs
    Malformed, // a message that does not read as D-Bus, or not as expected
    TooLarge,  // a message longer than this program reads
    Timeout,   // no answer in time
    Closed,    // the connection ended before the answer
    Cancelled, // the player closed the chooser
    NotLocal,  // the answer is not a folder of this computer (no file:// URI)
};
std::string_view message(Error error);

// ---------------------------------------------------------------- messages

enum class Type : std::uint8_t { Call = 1, Return = 2, Error = 3, Signal = 4 };

// One message as read: its header fields and its body.
struct Message {
    Type type = Type::Call;
    bool big_endian = false;
    std::uint32_t serial = 0;
    std::optional<std::uint32_t> reply_serial;
    std::string path, interface, member, error_name, destination, sender, signature;
    std::vector<std::uint8_t> body;
};

// Messages longer than this are refused (the portal's are a few hundred bytes).
inline constexpr std::size_t kMaxMessage = 1 << 20;

// The whole length of the message that begins the bytes; none while its
// first 16 bytes are not there yet.
std::expected<std::optional<std::size_t>, Error> message_length(std::span<const std::uint8_t> bytes);
// Reads one whole message.
std::expected<Message, Error> parse(std::span<const std::uint8_t> bytes);

// A message written little-endian: its type, serial, the header fields that
// are set (texts not empty, the reply serial when present) and its body,
// already marshalled for its signature.
std::vector<std::uint8_t> encode(Message const& message);
// A method call.
std::vector<std::uint8_t> method_call(std::uint32_t serial, std::string_view destination, std::string_view path,
    std::string_view interface, std::string_view member, std::string_view signature, std::span<const std::uint8_t> body);

// The bodies of the calls the chooser makes.
std::vector<std::uint8_t> string_body(std::string_view text);
// OpenFile's "ssa{sv}": no parent window, the title, and the options
// handle_token and directory.
std::vector<std::uint8_t> open_file_body(std::string_view title, std::string_view handle_token);

// A body made of one string or one object path ("s" or "o").
std::expected<std::string, Error> read_string(Message const& message);
// The Request.Response signal's body "ua{sv}": the response code and the
// texts of its "uris" entry.
struct Response {
    std::uint32_t code = 2; // 0 chosen, 1 cancelled, 2 ended otherwise
    std::vector<std::string> uris;
};
std::expected<Response, Error> read_response(Message const& message);

// ---------------------------------------------------------------- the chooser

// The request object the portal makes for a caller's unique bus name and
// handle token: ":1.42" and "t" give ".../request/1_42/t".
std::string request_path(std::string_view unique_name, std::string_view token);

// A local path from a file URI: "file://" with an empty or "localhost"
// host, percent escapes decoded; anything else is NotLocal.
std::expected<std::filesystem::path, Error> path_of_uri(std::string_view uri);

// A connection to a bus that sends and receives whole messages.
class Bus {
public:
    virtual ~Bus() = default;
    virtual bool send(std::span<const std::uint8_t> message) = 0;
    // The next message, waiting at most `limit`.
    virtual std::expected<Message, Error> receive(std::chrono::milliseconds limit) = 0;
};

// The session bus of DBUS_SESSION_BUS_ADDRESS (unix:path= or unix:abstract=),
// else $XDG_RUNTIME_DIR/bus, with the EXTERNAL authentication done.
std::expected<std::unique_ptr<Bus>, Error> session_bus();
// The same for a bus address text.
std::expected<std::unique_ptr<Bus>, Error> connect(std::string_view address);

// How long the chooser waits for the bus's replies and for the player.
struct Limits {
    std::chrono::milliseconds reply { 25'000 };
    std::chrono::milliseconds choice { 3'600'000 };
};

// Asks the portal for a folder: Hello, a match on the request's Response,
// OpenFile with directory true, then the Response. The folder, or why not
// (NoPortal when no portal answers the call; Cancelled when the player
// closed the chooser).
std::expected<std::filesystem::path, Error> pick_folder(Bus& bus, std::string_view title, Limits limits = {});

} // namespace quelvara_app::portal
