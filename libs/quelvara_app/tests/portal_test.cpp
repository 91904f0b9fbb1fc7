// The desktop portal's folder chooser: its D-Bus messages read and written,
// file URIs, the exchange with the portal over a faked bus, and a private
// bus daemon with GLib's gdbus as second opinions on the message format.
#include "quelvara_app/library/portal.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace portal_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app::portal;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

// A little-endian body writer for the tests' own answers.
struct Body {
    // Offsets in this vector serve as offsets in the message when aligning. That holds because
    // D-Bus pads the header to a multiple of 8, so a body starts on the strictest boundary there
    // is.
    std::vector<std::uint8_t> bytes;
    // Pads with zeros up to the next multiple of `a`, which must not be 0. From 5 bytes, align(4)
    // gives 8; from 8 it adds nothing.
    void align(std::size_t a)
    {
        while (bytes.size() % a)
            bytes.push_back(0);
    }
    // Aligns before writing, so the value may start later than the old end of the vector; callers
    // that need its place take size() - 4 afterwards.
    void u32(std::uint32_t v)
    {
        align(4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(v >> (8 * i)));
    }
    // The length leaves out the closing NUL: "uris" is 4, 0, 0, 0, the four letters and a 0, nine
    // bytes in all.
    void string(std::string_view s)
    {
        u32(std::uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    // Unlike a string, a signature has a one-byte length and no alignment, so it can follow
    // directly on whatever came before and holds at most 255 characters.
    void signature(std::string_view s)
    {
        bytes.push_back(std::uint8_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
};

// The body of Request.Response: the code, a "choices" entry to pass over,
// and the URIs.
std::vector<std::uint8_t> response_body(std::uint32_t code, std::vector<std::string> const& uris)
{
    Body b;
    b.u32(code);
    // A placeholder for the byte length of the a{sv} array, which is known only once the entries
    // are written; put() fills it in at the end.
    b.u32(0);
    std::size_t const length_at = b.bytes.size() - 4;
    // The padding between an array's length and its first element is not part of that length, so
    // `start` is taken after aligning.
    b.align(8);
    std::size_t const start = b.bytes.size();
    b.align(8);
    // Written ahead of "uris" so that a reader has to step over a value of a type it does not want
    // before it reaches the one it does.
    b.string("choices");
    b.signature("a(ss)");
    // An empty array of structs. The padding to 8 that follows is due even without elements; the
    // second align(8) is the one for the next dictionary entry and adds nothing here.
    b.u32(0);
    b.align(8);
    b.align(8);
    b.string("uris");
    b.signature("as");
    b.u32(0);
    // The URI list begins at byte 52 whatever the code is: its length field is at 48, after the
    // key at 32 to 40 and the signature at 41 to 44.
    std::size_t const uris_at = b.bytes.size() - 4;
    std::size_t const uris_start = b.bytes.size();
    for (auto const& u : uris)
        b.string(u);
    // Overwrites four reserved bytes in place, lowest first, without moving anything behind them.
    auto put = [&](std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; ++i)
            b.bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put(uris_at, b.bytes.size() - uris_start);
    put(length_at, b.bytes.size() - start);
    return b.bytes;
}

// The signature can be replaced apart from the body, which lets a test send contents that do not
// match what is announced. The serial only has to be other than zero, as parse() refuses that.
Message signal(std::string path, std::vector<std::uint8_t> body, std::string signature = "ua{sv}")
{
    Message m;
    m.type = Type::Signal;
    m.serial = 90;
    m.path = std::move(path);
    m.interface = "org.freedesktop.portal.Request";
    m.member = "Response";
    m.signature = std::move(signature);
    m.body = std::move(body);
    return m;
}

// A caller finds its answer by reply_serial, so `to` must be the serial of the call being
// answered; the reply's own serial is just some other non-zero number.
Message reply(std::uint32_t to, std::string signature = {}, std::vector<std::uint8_t> body = {})
{
    Message m;
    m.type = Type::Return;
    m.serial = 100 + to;
    m.reply_serial = to;
    m.signature = std::move(signature);
    m.body = std::move(body);
    return m;
}

// An object path ('o') is laid out byte for byte like a string ('s'), so one body serves for both
// and only the signature differs.
Message string_reply(std::uint32_t to, std::string_view text, char type = 's')
{
    Body b;
    b.string(text);
    return reply(to, std::string(1, type), b.bytes);
}

// A bus that answers each call as the test says, through the real encoding.
class FakeBus final : public Bus {
public:
    // Must be set before the first send(), which calls it for each message that parses. An empty
    // list means that the call gets no answer.
    std::function<std::vector<Message>(Message const&)> answer;
    std::vector<Message> sent;

    bool send(std::span<const std::uint8_t> bytes) override
    {
        auto m = parse(bytes);
        EXPECT_TRUE(m.has_value());
        if (!m)
            return false;
        // Recorded before the answer is worked out, so `sent` keeps the order of the calls and
        // includes those left unanswered.
        sent.push_back(*m);
        // Answers are queued as bytes and parsed again in receive(), so encode() and parse() are
        // exercised in both directions.
        for (auto& a : answer(*m))
            m_queue.push_back(encode(a));
        return true;
    }
    // Never waits: all answers were queued during send(), so an empty queue means nothing will
    // come, and Timeout is returned at once whatever the time allowed.
    std::expected<Message, Error> receive(std::chrono::milliseconds) override
    {
        if (m_queue.empty())
            return std::unexpected(Error::Timeout);
        auto bytes = std::move(m_queue.front());
        m_queue.pop_front();
        return parse(bytes);
    }

private:
    std::deque<std::vector<std::uint8_t>> m_queue;
};

} // namespace

TEST(Portal, MessagesReadBackAsWritten)
{
    auto body = string_body("type='signal'");
    auto bytes = method_call(5, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch", "s", body);
    // The result has two layers: an error for a header that cannot be right, and an empty optional
    // while there are too few bytes to tell. Hence the double check below.
    auto length = message_length(bytes);
    ASSERT_TRUE(length && *length);
    EXPECT_EQ(**length, bytes.size());
    // Not yet whole: the length is known from the first 16 bytes only.
    auto partial = message_length(std::span(bytes).first(15));
    ASSERT_TRUE(partial);
    EXPECT_FALSE(*partial);
    auto m = parse(bytes);
    ASSERT_TRUE(m) << message(m.error());
    EXPECT_EQ(m->type, Type::Call);
    EXPECT_EQ(m->serial, 5u);
    EXPECT_EQ(m->destination, "org.freedesktop.DBus");
    EXPECT_EQ(m->path, "/org/freedesktop/DBus");
    EXPECT_EQ(m->member, "AddMatch");
    EXPECT_EQ(m->signature, "s");
    EXPECT_EQ(read_string(*m), "type='signal'");
}

TEST(Portal, OpenFileOptionsAreLaidOutAsTheFormatSays)
{
    // "", "T", {handle_token: <"k">, directory: <true>}, offsets in comments.
    std::vector<std::uint8_t> const expected {
        0, 0, 0, 0, 0, 0, 0, 0,                    // 0: "" and padding to 8
        1, 0, 0, 0, 'T', 0, 0, 0,                  // 8: "T", padding to 16
        56, 0, 0, 0, 0, 0, 0, 0,                   // 16: the array's length, padding to 24
        12, 0, 0, 0, 'h', 'a', 'n', 'd', 'l', 'e', '_', 't', 'o', 'k', 'e', 'n', 0, // 24: key
        1, 's', 0, 1, 0, 0, 0, 'k', 0,             // 41: <"k"> at 44
        0, 0, 0, 0, 0, 0,                          // 50: padding to 56
        9, 0, 0, 0, 'd', 'i', 'r', 'e', 'c', 't', 'o', 'r', 'y', 0, // 56: key
        1, 'b', 0, 0, 0, 0, 1, 0, 0, 0,            // 70: <true> at 76
    };
    // Compared byte by byte, since a wrong pad would go unseen by a reader with the same mistake.
    // The array length 56 runs from the first entry at 24 to the end at 80 and leaves out the
    // padding at 20 to 23; the boolean takes a full four bytes.
    EXPECT_EQ(open_file_body("T", "k"), expected);
}

TEST(Portal, ResponsesAreRead)
{
    // Two URIs of different lengths: the first string ends off a 4-byte boundary, so the second is
    // read properly only if the padding between them is skipped.
    auto m = parse(encode(signal("/r", response_body(0, { "file:///home/a", "file:///b" }))));
    ASSERT_TRUE(m);
    auto r = read_response(*m);
    ASSERT_TRUE(r) << message(r.error());
    EXPECT_EQ(r->code, 0u);
    EXPECT_EQ(r->uris, (std::vector<std::string> { "file:///home/a", "file:///b" }));

    // A wrong signature, and a body cut short, are malformed.
    auto wrong = parse(encode(signal("/r", response_body(0, { "file:///a" }), "ua{ss}")));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(read_response(*wrong).error(), Error::Malformed);
    auto body = response_body(0, { "file:///a" });
    // The body shrinks from 66 bytes to 63, while the array lengths inside it still say 14 and 58.
    // The message around it is encoded afresh and so stays consistent, which leaves the fault for
    // read_response() to find.
    body.resize(body.size() - 3);
    auto cut = parse(encode(signal("/r", body)));
    ASSERT_TRUE(cut);
    EXPECT_EQ(read_response(*cut).error(), Error::Malformed);
}

TEST(Portal, HostileHeadersAreRefused)
{
    // The serial 1 and the empty body matter below: clearing byte 8 is enough to make the serial
    // zero, and setting byte 7 to 0x7F gives a body length of 0x7F000000.
    auto good = method_call(1, "d", "/p", "i.f", "M", "", {});
    // Each change spoils one place of the fixed header (type at 1, version at 3, body length at 4,
    // serial at 8, fields' length at 12) or of the first field at 16. There, byte 18 is the type
    // letter, and byte 26 is the NUL after the two characters of "/p": four bytes of code and
    // signature, four of length, two of text.
    struct Case {
        char const* what;
        std::function<void(std::vector<std::uint8_t>&)> change;
        Error error;
    } const cases[] = {
        { "endianness", [](auto& b) { b[0] = 'x'; }, Error::Malformed },
        { "message type", [](auto& b) { b[1] = 9; }, Error::Malformed },
        { "version", [](auto& b) { b[3] = 2; }, Error::Malformed },
        { "zero serial", [](auto& b) { b[8] = 0; }, Error::Malformed },
        { "huge body", [](auto& b) { b[7] = 0x7F; }, Error::TooLarge },
        { "huge header fields", [](auto& b) { b[15] = 0x7F; }, Error::TooLarge },
        { "fields past the end", [](auto& b) { b[12] += 8; }, Error::Malformed },
        { "a string without its NUL", [](auto& b) { b[16 + 4 + 4 + 2] = 'x'; }, Error::Malformed },
        { "a field of the wrong type", [](auto& b) { b[16 + 2] = 's'; }, Error::Malformed },
    };
    for (auto const& c : cases) {
        // A fresh copy for each case, so that the changes do not add up and an error belongs to
        // the one named in `what`.
        auto bytes = good;
        c.change(bytes);
        auto m = parse(bytes);
        ASSERT_FALSE(m) << c.what;
        EXPECT_EQ(m.error(), c.error) << c.what;
    }
}

TEST(Portal, FileUrisBecomePaths)
{
    // A case without a path is one that must be refused. Among them are a foreign host, other
    // schemes, a cut or non-hexadecimal escape, "%00", which would end the path early in system
    // calls, and a query or fragment. "localhost" and a scheme in capitals are accepted.
    struct Case {
        char const* uri;
        std::optional<std::string> path;
    } const cases[] = {
        { "file:///home/ana/Games/Quelvara", "/home/ana/Games/Quelvara" },
        { "file:///home/ana/My%20Games/Caf%C3%A9", "/home/ana/My Games/Caf\xC3\xA9" },
        { "FILE://localhost/mnt/cd", "/mnt/cd" },
        { "file:///a%2Fb", "/a/b" },
        { "file://server/share/game", std::nullopt },
        { "smb://server/share", std::nullopt },
        { "https://example.com/x", std::nullopt },
        { "file:///a%2", std::nullopt },
        { "file:///a%zz", std::nullopt },
        { "file:///a%00b", std::nullopt },
        { "file:///a?b", std::nullopt },
        { "file:///a#b", std::nullopt },
        { "file://", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases) {
        auto p = path_of_uri(c.uri);
        if (c.path) {
            ASSERT_TRUE(p) << c.uri;
            EXPECT_EQ(p->string(), *c.path) << c.uri;
        } else {
            ASSERT_FALSE(p) << c.uri;
            // Badly written URIs and remote ones give the same error, so a caller has one case to
            // handle.
            EXPECT_EQ(p.error(), Error::NotLocal) << c.uri;
        }
    }
    // The portal derives the object path from the caller's unique name: the colon goes and the dot
    // becomes an underscore, so ":1.42" turns into "1_42". This lets a client know the path before
    // it makes the call.
    EXPECT_EQ(request_path(":1.42", "t"), "/org/freedesktop/portal/desktop/request/1_42/t");
}

namespace {

// The portal over a faked bus: its handle follows from the token of the
// OpenFile call; `response` is sent on it (none: nothing more is sent).
struct Exchange {
    FakeBus bus;
    // Set only when OpenFile is answered; empty until then.
    std::string handle;
    std::optional<std::vector<std::uint8_t>> response;
    bool portal_runs = true;
    bool own_handle = false; // an old portal naming a request of its own

    Exchange()
    {
        // The lambda holds `this`, so an Exchange must stay where it was built: a copy or a moved
        // one would still answer from the old object's fields.
        bus.answer = [this](Message const& m) -> std::vector<Message> {
            // The name given here is the one the handle is built from further down; the two must
            // change together.
            if (m.member == "Hello")
                return { string_reply(m.serial, ":1.7") };
            if (m.member == "AddMatch")
                return { reply(m.serial) };
            if (m.member != "OpenFile")
                return {};
            if (!portal_runs) {
                // An error reply is a normal reply with another type and a name: it still carries
                // the serial of the call, without which the caller could not match it.
                Message e = reply(m.serial);
                e.type = Type::Error;
                e.error_name = "org.freedesktop.DBus.Error.ServiceUnknown";
                return { e };
            }
            // The token is the options' first value: after "handle_token" and "s".
            auto const& b = m.body;
            std::string body(b.begin(), b.end());
            auto at = body.find("handle_token");
            EXPECT_NE(at, std::string::npos);
            // Steps from the key to its value: 12 letters and a NUL make 13, the signature "s"
            // takes 3, and + 3) / 4 * 4 rounds up to the string's boundary. With the key's text at
            // 28 this is 47 / 4 * 4 = 44, the offset shown in the layout test above.
            std::size_t value = (at + 13 + 3 + 3) / 4 * 4;
            // Reads only the lowest byte of the length, enough for tokens of up to 255 characters.
            std::uint32_t n = b[value];
            std::string token = body.substr(value + 4, n);
            handle = own_handle ? "/org/freedesktop/portal/desktop/request/1_7/other" : request_path(":1.7", token);
            std::vector<Message> out { string_reply(m.serial, handle, 'o') };
            // An unrelated signal first, then the answer.
            out.push_back(signal("/elsewhere", response_body(0, { "file:///wrong" })));
            if (response)
                out.push_back(signal(handle, *response));
            return out;
        };
    }
};

} // namespace

TEST(Portal, TheChooserAsksForAFolderAndReadsTheAnswer)
{
    // The portal's code decides first: 0 leads on to the URI, 1 is a cancelled dialogue and 2
    // counts as no usable portal, the same error as when the service is missing altogether.
    struct Case {
        char const* what;
        std::optional<std::vector<std::uint8_t>> response;
        bool portal_runs;
        bool own_handle;
        std::expected<fs::path, Error> result;
    } const cases[] = {
        { "chosen", response_body(0, { "file:///home/ana/Quelvara%202" }), true, false, fs::path("/home/ana/Quelvara 2") },
        { "an old portal's own request", response_body(0, { "file:///g" }), true, true, fs::path("/g") },
        { "cancelled", response_body(1, {}), true, false, std::unexpected(Error::Cancelled) },
        { "no backend", response_body(2, {}), true, false, std::unexpected(Error::NoPortal) },
        { "no answer", std::nullopt, true, false, std::unexpected(Error::Timeout) },
        { "a remote place", response_body(0, { "sftp://host/x" }), true, false, std::unexpected(Error::NotLocal) },
        { "no portal", std::nullopt, false, false, std::unexpected(Error::NoPortal) },
    };
    for (auto const& c : cases) {
        // A new bus for each case, since the checks below count the messages sent from the start.
        Exchange x;
        x.response = c.response;
        x.portal_runs = c.portal_runs;
        x.own_handle = c.own_handle;
        // The two short limits cost no time: the fake bus reports a timeout at once when it has
        // nothing left.
        auto picked = pick_folder(x.bus, "Choose", { std::chrono::milliseconds(10), std::chrono::milliseconds(10) });
        EXPECT_EQ(picked, c.result) << c.what;
        // Hello, the match, then the call with the options asking for a folder.
        ASSERT_GE(x.bus.sent.size(), 3u) << c.what;
        EXPECT_EQ(x.bus.sent[0].member, "Hello");
        EXPECT_EQ(x.bus.sent[1].member, "AddMatch");
        auto const& open = x.bus.sent[2];
        EXPECT_EQ(open.destination, "org.freedesktop.portal.Desktop");
        EXPECT_EQ(open.path, "/org/freedesktop/portal/desktop");
        EXPECT_EQ(open.interface, "org.freedesktop.portal.FileChooser");
        EXPECT_EQ(open.member, "OpenFile");
        EXPECT_EQ(open.signature, "ssa{sv}");
        std::string body(open.body.begin(), open.body.end());
        EXPECT_NE(body.find("directory"), std::string::npos);
        // When the reply names a handle other than the one the token leads to, a fourth message
        // must subscribe to that path. The fake bus delivers signals without looking at match
        // rules, so only the sent message shows it.
        if (c.own_handle) {
            ASSERT_EQ(x.bus.sent.size(), 4u);
            EXPECT_EQ(read_string(x.bus.sent[3]).value_or(""),
                "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='/org/freedesktop/portal/desktop/request/1_7/other'");
        }
    }
}

// ---------------------------------------------------------------- a real bus

namespace {

// A private bus daemon for the test, stopped with it.
class PrivateBus {
public:
    // Returns nothing on success and the reason on failure, so that the test itself can fail with
    // it; `address` and `pid` are set only on success.
    std::optional<std::string> start(TempDir const& dir)
    {
        // The socket lies in the test's own folder, which keeps this bus apart from the user's
        // session bus. The policy lets anyone send and own names.
        quelvara_testing::write_file(dir / "bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path="
                + (dir / "bus").string()
                + "</listen><auth>EXTERNAL</auth>"
                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                  "<allow own=\"*\"/></policy></busconfig>\n");
        // With --fork the command returns once the daemon is set up, so a client can connect
        // straight away. Both prints go to standard output, the address on the first line and the
        // process number on the second.
        auto r = quelvara_testing::run("dbus-daemon --fork --print-address=1 --print-pid=1 --config-file="
            + shell_quote((dir / "bus.conf").string()) + " 2>&1");
        if (r.exit_code != 0)
            return "dbus-daemon: " + r.out;
        auto newline = r.out.find('\n');
        address = r.out.substr(0, newline);
        pid = r.out.substr(newline + 1);
        // The number goes at the end of a shell command later, so the line end is taken off.
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
            pid.pop_back();
        return std::nullopt;
    }
    ~PrivateBus()
    {
        // Empty when start() failed or was never called; then there is no daemon to stop.
        if (!pid.empty())
            quelvara_testing::run("kill " + pid);
    }

    std::string address, pid;
};

} // namespace

TEST(PortalOnABus, TheDaemonTakesOurMessagesAndAnswersThem)
{
    QUELVARA_REQUIRE_TOOL("dbus-daemon");
    TempDir dir;
    // Declared after `dir` on purpose of order: locals are destroyed in reverse, so the daemon is
    // stopped before the folder with its socket goes.
    PrivateBus daemon;
    if (auto why = daemon.start(dir))
        FAIL() << *why;
    auto bus = connect(daemon.address);
    ASSERT_TRUE(bus) << message(bus.error());
    // The daemon checks every message against its signature and drops a
    // client that sends a broken one: an error reply (no portal on this bus)
    // rather than a closed connection shows that our OpenFile is well formed.
    auto picked = pick_folder(**bus, "Choose the folder of your game", { std::chrono::seconds(10), std::chrono::seconds(10) });
    ASSERT_FALSE(picked);
    // NoPortal means that the daemon looked for the service and said that nobody has that name. A
    // timeout or a closed connection would give the test another error and fail it.
    EXPECT_EQ(picked.error(), Error::NoPortal);
    // A socket path that does not exist is reported by connect() itself, before any message is
    // sent.
    EXPECT_EQ(connect("unix:path=" + (dir / "no-bus").string()).error(), Error::NoBus);
    EXPECT_EQ(connect("tcp:host=localhost,port=1").error(), Error::NoBus);
}

TEST(PortalOnABus, GLibsResponseSignalReads)
{
    QUELVARA_REQUIRE_TOOL("dbus-daemon");
    QUELVARA_REQUIRE_TOOL("gdbus");
    TempDir dir;
    PrivateBus daemon;
    if (auto why = daemon.start(dir))
        FAIL() << *why;
    auto connected = connect(daemon.address);
    ASSERT_TRUE(connected) << message(connected.error());
    auto& bus = **connected;
    // connect() leaves the greeting to its caller, and a bus accepts nothing else first. In the
    // test above pick_folder() sends it; here it is done by hand because the unique name is
    // needed.
    ASSERT_TRUE(bus.send(method_call(1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", "", {})));
    std::optional<std::string> unique;
    // The daemon also sends signals of its own, so the reply is picked out by the serial 1 of the
    // call above. Eight tries keep the loop finite.
    for (int i = 0; i < 8 && !unique; ++i) {
        auto m = bus.receive(std::chrono::seconds(10));
        ASSERT_TRUE(m) << message(m.error());
        if (m->type == Type::Return && m->reply_serial == 1u)
            unique = read_string(*m).value_or("");
    }
    ASSERT_TRUE(unique && unique->starts_with(":")) << unique.value_or("");

    // GLib writes the portal's answer, sent to us alone.
    auto const handle = request_path(*unique, "t");
    // Addressed with --dest, the signal reaches this connection without a match rule, so no
    // AddMatch is sent. The entries also differ from response_body(): "uris" comes first,
    // "choices" is not empty and a boolean follows.
    auto sent = quelvara_testing::run("DBUS_SESSION_BUS_ADDRESS=" + shell_quote(daemon.address) + " gdbus emit --session --dest "
        + shell_quote(*unique) + " --object-path " + shell_quote(handle)
        + " --signal org.freedesktop.portal.Request.Response 'uint32 0' "
          "\"{'uris': <['file:///home/ana/Mes%20jeux']>, 'choices': <@a(ss) [('a', 'b')]>, 'writable': <true>}\" 2>&1");
    ASSERT_EQ(sent.exit_code, 0) << sent.out;
    for (int i = 0; i < 8; ++i) {
        auto m = bus.receive(std::chrono::seconds(10));
        ASSERT_TRUE(m) << message(m.error());
        // The path is not part of this filter; it is checked below, so a Response for another
        // handle fails the test instead of being skipped.
        if (m->type != Type::Signal || m->member != "Response")
            continue; // NameAcquired
        EXPECT_EQ(m->path, handle);
        EXPECT_EQ(m->interface, "org.freedesktop.portal.Request");
        auto r = read_response(*m);
        ASSERT_TRUE(r) << message(r.error());
        EXPECT_EQ(r->code, 0u);
        ASSERT_EQ(r->uris.size(), 1u);
        EXPECT_EQ(path_of_uri(r->uris[0]).value_or(""), fs::path("/home/ana/Mes jeux"));
        // Leaves at the first Response; the failure after the loop is reached only when eight
        // messages went by without one.
        return;
    }
    FAIL() << "no response signal";
}

} // namespace portal_test
