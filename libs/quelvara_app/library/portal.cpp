// The desktop portal's folder chooser on the session bus: D-Bus messages
// (the marshalling format of the D-Bus specification), the socket and its
// authentication, and the request-and-response exchange with the portal.
#include "quelvara_app/library/portal.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quelvara_app::portal {

namespace {

constexpr char kPortalLog[] = "quelvara_app::portal";

// The bus driver's name is also the name of its interface, so pick_folder passes kBusName as both
// destination and interface for Hello and AddMatch.
constexpr std::string_view kBusName = "org.freedesktop.DBus";
constexpr std::string_view kBusPath = "/org/freedesktop/DBus";
constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";
constexpr std::string_view kPortalPath = "/org/freedesktop/portal/desktop";
constexpr std::string_view kChooser = "org.freedesktop.portal.FileChooser";
constexpr std::string_view kRequest = "org.freedesktop.portal.Request";

// Containers nest at most this deep (the D-Bus limit: 32 arrays and 32
// structures).
constexpr int kMaxDepth = 64;

// Header field codes.
enum Field : std::uint8_t {
    kPath = 1,
    kInterface = 2,
    kMember = 3,
    kErrorName = 4,
    kReplySerial = 5,
    kDestination = 6,
    kSender = 7,
    kSignature = 8,
    kUnixFds = 9,
};

// Rounds n up to a multiple of a, which must not be zero. With n = 13 and a = 8 this is 20 / 8 * 8
// = 16; a multiple such as 16 stays as it is.
std::size_t align_up(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

// ---------------------------------------------------------------- signatures

bool basic(char c) { return std::string_view("ybnqiuxtdhsog").find(c) != std::string_view::npos && c != '\0'; }

// The end of the single complete type that starts at `at`, or none.
std::optional<std::size_t> type_end(std::string_view sig, std::size_t at, int depth)
{
    // Signatures come from the other end of the socket, so the depth limit bounds the recursion.
    // The size test also catches an "a" with no element type after it.
    if (at >= sig.size() || depth > kMaxDepth)
        return std::nullopt;
    char c = sig[at];
    if (basic(c) || c == 'v')
        return at + 1;
    if (c == 'a') {
        // A dictionary entry is accepted only straight after an "a"; a "{" anywhere else falls
        // through to the final refusal. For "a{sv}" the key is at 2, the value ends at 4 where the
        // "}" stands, and the result is 5.
        if (at + 1 < sig.size() && sig[at + 1] == '{') {
            std::size_t key = at + 2;
            if (key >= sig.size() || !basic(sig[key]))
                return std::nullopt;
            auto value_end = type_end(sig, key + 1, depth + 1);
            if (!value_end || *value_end >= sig.size() || sig[*value_end] != '}')
                return std::nullopt;
            return *value_end + 1;
        }
        // An array ends where its element type ends: "as" gives 2, and "aas" gives 3 through one
        // more call.
        return type_end(sig, at + 1, depth + 1);
    }
    if (c == '(') {
        std::size_t p = at + 1;
        // An empty structure is no valid type. Refusing it here also means that an array element
        // takes at least one byte, which the array loop in skip_value needs in order to end.
        if (p < sig.size() && sig[p] == ')')
            return std::nullopt;
        while (p < sig.size() && sig[p] != ')') {
            auto e = type_end(sig, p, depth + 1);
            if (!e)
                return std::nullopt;
            p = *e;
        }
        if (p >= sig.size())
            return std::nullopt;
        return p + 1;
    }
    return std::nullopt;
}

// True when the signature is exactly one complete type.
bool single_type(std::string_view sig)
{
    // An empty signature gives no end at all, and "ss" ends at 1 instead of 2, so both are
    // refused.
    auto e = type_end(sig, 0, 0);
    return e && *e == sig.size();
}

// The boundary a value starts on, counted from the start of the message. Strings and arrays start
// with a 32-bit length and so need 4; structures and dictionary entries need 8 whatever they hold.
std::size_t alignment_of(char c)
{
    switch (c) {
    case 'n':
    case 'q':
        return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
    case 's':
    case 'o':
    case 'a':
        return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
        return 8;
    default:
        return 1; // y, g, v
    }
}

// ---------------------------------------------------------------- reading

// Reads values at offsets counted from the start of the message (or of the
// body, which starts at a multiple of 8), so that alignment is right.
class Reader {
public:
    // The bytes are viewed, not copied, and must outlive the reader. pos must lie within them,
    // because left() is an unsigned subtraction; the methods below keep that true by testing the
    // size before they move.
    Reader(std::span<const std::uint8_t> bytes, bool big_endian, std::size_t pos = 0)
        : m_bytes(bytes), m_big(big_endian), m_pos(pos)
    {
    }

    std::size_t pos() const { return m_pos; }
    std::size_t left() const { return m_bytes.size() - m_pos; }

    bool align(std::size_t a)
    {
        std::size_t to = align_up(m_pos, a);
        if (to > m_bytes.size())
            return false;
        m_pos = to;
        return true;
    }
    bool skip(std::size_t n)
    {
        if (left() < n)
            return false;
        m_pos += n;
        return true;
    }
    std::optional<std::uint8_t> u8()
    {
        if (left() < 1)
            return std::nullopt;
        return m_bytes[m_pos++];
    }
    std::optional<std::uint32_t> u32()
    {
        if (!align(4) || left() < 4)
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint32_t b = m_bytes[m_pos + std::size_t(i)];
            // The bytes 01 02 00 00 give 1 | 2 << 8 = 513 in a little-endian message and 1 << 24 |
            // 2 << 16 = 16908288 in a big-endian one. The host's own byte order plays no part.
            v |= m_big ? b << (8 * (3 - i)) : b << (8 * i);
        }
        m_pos += 4;
        return v;
    }
    // A string or object path: its length, its bytes, a NUL.
    std::optional<std::string> string()
    {
        auto n = u32();
        // The length is widened before 1 is added, so with a 64-bit size_t a length of 0xFFFFFFFF
        // does not wrap to 0. The size test has to come before the look at the closing NUL, which
        // lies n bytes ahead.
        if (!n || left() < std::size_t(*n) + 1 || m_bytes[m_pos + *n] != 0)
            return std::nullopt;
        std::string s(reinterpret_cast<char const*>(m_bytes.data() + m_pos), *n);
        m_pos += std::size_t(*n) + 1;
        return s;
    }
    std::optional<std::string> signature()
    {
        // Unlike a string, a signature has a one-byte length and no alignment.
        auto n = u8();
        if (!n || left() < std::size_t(*n) + 1 || m_bytes[m_pos + *n] != 0)
            return std::nullopt;
        std::string s(reinterpret_cast<char const*>(m_bytes.data() + m_pos), *n);
        m_pos += std::size_t(*n) + 1;
        return s;
    }

    // Passes over one value of the complete type sig[at, end).
    bool skip_value(std::string_view sig, std::size_t at, int depth)
    {
        // The signature's own nesting does not bound this recursion, since a variant can hold
        // another variant in the data; the depth is therefore counted across both. The signature
        // must already have passed single_type, because the array case reads sig[at + 1] without a
        // test.
        if (depth > kMaxDepth || at >= sig.size())
            return false;
        switch (sig[at]) {
        case 'y':
            return skip(1);
        case 'n':
        case 'q':
            return align(2) && skip(2);
        case 'b':
        case 'i':
        case 'u':
        case 'h':
            return align(4) && skip(4);
        case 'x':
        case 't':
        case 'd':
            return align(8) && skip(8);
        case 's':
        case 'o':
            return string().has_value();
        case 'g':
            return signature().has_value();
        case 'v': {
            auto inner = signature();
            // The variant's type arrives with the data, so it is checked to be one complete type
            // before it is walked.
            return inner && single_type(*inner) && skip_value(*inner, 0, depth + 1);
        }
        case 'a': {
            auto n = u32();
            // The array's length does not count the padding between the length and the first
            // element, so the alignment comes before the end is worked out. For "ax" at offset 0
            // with length 16, the length ends at 4, the elements start at 8 and the end is 24.
            if (!n || !align(alignment_of(sig[at + 1])) || left() < *n)
                return false;
            std::size_t const end = m_pos + *n;
            // The same element type is walked once per element. An empty array does not enter the
            // loop, but its padding has been passed already.
            while (m_pos < end) {
                if (!skip_value(sig, at + 1, depth + 1))
                    return false;
            }
            // An element that runs past the declared length makes the array invalid, even if the
            // message has more bytes.
            return m_pos == end;
        }
        case '(':
        case '{': {
            if (!align(8))
                return false;
            std::size_t p = at + 1;
            while (p < sig.size() && sig[p] != ')' && sig[p] != '}') {
                if (!skip_value(sig, p, depth + 1))
                    return false;
                // skip_value moves through the data only; type_end then moves p to the next
                // member's type in the signature.
                auto e = type_end(sig, p, depth + 1);
                if (!e)
                    return false;
                p = *e;
            }
            return p < sig.size();
        }
        default:
            return false;
        }
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_big;
    std::size_t m_pos;
};

// ---------------------------------------------------------------- writing

// Writes little-endian values; offsets count from the writer's start, which
// the caller places at a multiple of 8.
class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void align(std::size_t a) { bytes.resize(align_up(bytes.size(), a), 0); }
    void u8(std::uint8_t v) { append(&v, 1); }
    void u32(std::uint32_t v)
    {
        align(4);
        // The bytes are picked out by shifts, so the result is little-endian on any host. This
        // matches the 'l' that encode writes.
        std::uint8_t const le[4] { std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24) };
        append(le, 4);
    }
    // Overwrites four bytes that are already there, for a length known only once its contents are
    // written. It neither grows the buffer nor aligns.
    void put_u32_at(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
    void string(std::string_view s)
    {
        u32(std::uint32_t(s.size()));
        append(s.data(), s.size());
        u8(0);
    }
    // The length goes into a single byte, so s must not be longer than 255 characters.
    void signature(std::string_view s)
    {
        u8(std::uint8_t(s.size()));
        append(s.data(), s.size());
        u8(0);
    }
    void append(void const* data, std::size_t n)
    {
        // An empty vector or view may hand over a null pointer, which memcpy does not accept even
        // for zero bytes.
        if (n == 0)
            return;
        std::size_t const at = bytes.size();
        bytes.resize(at + n);
        std::memcpy(bytes.data() + at, data, n);
    }
    // One header field holding a string-like variant.
    void field(std::uint8_t code, char type, std::string_view value)
    {
        // Each header field is a structure of a code and a variant, so it starts on a multiple of
        // 8. The type picks the layout of the value: 'g' has a one-byte length, 's' and 'o' a
        // four-byte one.
        align(8);
        u8(code);
        signature(std::string_view(&type, 1));
        if (type == 'g')
            signature(value);
        else
            string(value);
    }
};

std::string hex(std::string_view text)
{
    std::string out;
    // The characters are taken as unsigned so that a byte from 0x80 up gives two digits and is not
    // sign-extended. "1000" becomes "31303030".
    for (unsigned char c : text)
        out += fmt::format("{:02x}", c);
    return out;
}

// Percent escapes decoded; none for a broken escape or a NUL.
std::optional<std::string> unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign: "%20" passes with i = 0 and size 3, while
        // "%2" is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = quelvara_base::hex_digit(text[i + 1]), lo = quelvara_base::hex_digit(text[i + 2]);
        // A negative digit value marks a character that is no hex digit. "%00" is refused because
        // a NUL would cut the path short wherever it is used as a C string.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        out += char(hi * 16 + lo);
        // Together with the loop's own step this passes all three characters of the escape. "%2F"
        // has given 2 * 16 + 15 = 47, a slash, by now.
        i += 2;
    }
    return out;
}

} // namespace

std::string_view message(Error error)
{
    switch (error) {
    case Error::NoBus:
        return "no session bus";
    case Error::Refused:
        return "the session bus refused the connection";
    case Error::NoPortal:
        return "no desktop portal answered";
    case Error::Malformed:
        return "a message of the session bus does not read";
    case Error::TooLarge:
        return "a message of the session bus is too long";
    case Error::Timeout:
        return "the session bus did not answer in time";
    case Error::Closed:
        return "the session bus closed the connection";
    case Error::Cancelled:
        return "cancelled";
    case Error::NotLocal:
        return "the folder chosen is not a folder of this computer";
    }
    return "unknown portal error";
}

// ---------------------------------------------------------------- messages

std::expected<std::optional<std::size_t>, Error> message_length(std::span<const std::uint8_t> bytes)
{
    // The fixed part of the header is 16 bytes. With fewer, the length cannot be told yet: the
    // empty optional means "read more" and is not an error.
    if (bytes.size() < 16)
        return std::optional<std::size_t> {};
    if (bytes[0] != 'l' && bytes[0] != 'B')
        return std::unexpected(Error::Malformed);
    // Reading starts at offset 4 with the body length; the serial at 8 is passed over and the
    // length of the header fields is at 12. All 16 bytes are present, so the reads cannot come
    // back empty.
    Reader r(bytes.first(16), bytes[0] == 'B', 4);
    std::uint64_t const body = *r.u32();
    r.skip(4);
    std::uint64_t const fields = *r.u32();
    // Padding after the fields counts, padding after the body does not exist: 109 bytes of fields
    // and a body of 5 give 125, rounded to 128, plus 5 = 133. The field length is capped first so
    // that the sum cannot wrap in a narrower size_t; the next line tests the uncapped value.
    std::uint64_t const total = align_up(std::size_t(16 + std::min<std::uint64_t>(fields, kMaxMessage)), 8) + body;
    if (fields > kMaxMessage || total > kMaxMessage)
        return std::unexpected(Error::TooLarge);
    return std::optional<std::size_t>(std::size_t(total));
}

std::expected<Message, Error> parse(std::span<const std::uint8_t> bytes)
{
    auto length = message_length(bytes);
    if (!length)
        return std::unexpected(length.error());
    // Exactly one whole message is expected here. A short header, which message_length treats as a
    // reason to wait, is an error at this point, and so are extra bytes.
    if (!*length || **length != bytes.size())
        return std::unexpected(Error::Malformed);
    Message m;
    m.big_endian = bytes[0] == 'B';
    // The type is checked to be 1 to 4 before it is cast to Type, and the protocol version has to
    // be 1.
    if (bytes[1] < 1 || bytes[1] > 4 || bytes[3] != 1)
        return std::unexpected(Error::Malformed);
    m.type = Type(bytes[1]);
    Reader head(bytes.first(16), m.big_endian, 4);
    std::uint32_t const body_length = *head.u32();
    m.serial = *head.u32();
    std::size_t const fields_end = 16 + *head.u32();
    // D-Bus reserves serial 0 as invalid; a reply could not refer to it.
    if (m.serial == 0)
        return std::unexpected(Error::Malformed);

    // The view starts at the message's first byte, so alignment counts from there, and it stops at
    // the end of the fields, so a field with a wrong length cannot read into the body.
    Reader r(bytes.first(fields_end), m.big_endian, 16);
    while (r.pos() < fields_end) {
        if (!r.align(8))
            return std::unexpected(Error::Malformed);
        auto code = r.u8();
        auto sig = r.signature();
        if (!code || !sig || !single_type(*sig))
            return std::unexpected(Error::Malformed);
        // Reads a string-like value into out, but only if the variant has exactly the type this
        // field calls for. A known field of another type makes the whole message malformed,
        // whereas an unknown field is merely passed over.
        auto text = [&](std::string& out, char type) {
            if (*sig != std::string_view(&type, 1))
                return false;
            auto v = type == 'g' ? r.signature() : r.string();
            if (!v)
                return false;
            out = std::move(*v);
            return true;
        };
        bool ok = true;
        switch (*code) {
        case kPath:
            ok = text(m.path, 'o');
            break;
        case kInterface:
            ok = text(m.interface, 's');
            break;
        case kMember:
            ok = text(m.member, 's');
            break;
        case kErrorName:
            ok = text(m.error_name, 's');
            break;
        case kDestination:
            ok = text(m.destination, 's');
            break;
        case kSender:
            ok = text(m.sender, 's');
            break;
        case kSignature:
            ok = text(m.signature, 'g');
            break;
        case kReplySerial: {
            auto v = *sig == "u" ? r.u32() : std::nullopt;
            ok = v.has_value();
            m.reply_serial = v;
            break;
        }
        default:
            // Fields this program does not use (file descriptors among them).
            ok = r.skip_value(*sig, 0, 0);
            break;
        }
        if (!ok || r.pos() > fields_end)
            return std::unexpected(Error::Malformed);
    }
    // The body starts on a multiple of 8, which is why a Reader over the body alone, counting from
    // 0, finds the same alignment as one over the whole message.
    std::size_t const body_start = align_up(fields_end, 8);
    if (body_start + body_length != bytes.size())
        return std::unexpected(Error::Malformed);
    // The body is copied, so the message stays valid after SocketBus::receive removes the bytes
    // from its buffer.
    m.body.assign(bytes.begin() + std::ptrdiff_t(body_start), bytes.end());
    return m;
}

// The output is little-endian whatever message.big_endian says, and the body is copied unchanged.
// The body must therefore be little-endian already, as a Writer makes it.
std::vector<std::uint8_t> encode(Message const& message)
{
    // The fields are built apart because their length has to be written before them. Their
    // alignment still holds once they are appended, since they land at offset 16, a multiple of 8.
    Writer fields;
    auto text = [&](std::uint8_t code, char type, std::string const& value) {
        // An empty string means the field is absent and is left out.
        if (!value.empty())
            fields.field(code, type, value);
    };
    text(kPath, 'o', message.path);
    text(kInterface, 's', message.interface);
    text(kMember, 's', message.member);
    text(kErrorName, 's', message.error_name);
    // The one field here with a number as its value, which Writer::field cannot write. The code
    // takes one byte and the signature "u" three, so the number follows at offset 4 without
    // padding.
    if (message.reply_serial) {
        fields.align(8);
        fields.u8(kReplySerial);
        fields.signature("u");
        fields.u32(*message.reply_serial);
    }
    text(kDestination, 's', message.destination);
    text(kSender, 's', message.sender);
    text(kSignature, 'g', message.signature);

    Writer m;
    m.u8('l');
    m.u8(std::uint8_t(message.type));
    // With no flags set the receiver is expected to reply, and reply_to relies on that.
    m.u8(0);
    m.u8(1);
    m.u32(std::uint32_t(message.body.size()));
    m.u32(message.serial);
    // Taken before the padding below, because the length of the fields must not include it. The
    // padding is written even when the body is empty.
    m.u32(std::uint32_t(fields.bytes.size()));
    m.append(fields.bytes.data(), fields.bytes.size());
    m.align(8);
    m.append(message.body.data(), message.body.size());
    return std::move(m.bytes);
}

// The serial must not be 0, and the body must be laid out as the signature says; neither is
// checked here.
std::vector<std::uint8_t> method_call(std::uint32_t serial, std::string_view destination, std::string_view path,
    std::string_view interface, std::string_view member, std::string_view signature, std::span<const std::uint8_t> body)
{
    Message m;
    m.type = Type::Call;
    m.serial = serial;
    m.destination = destination;
    m.path = path;
    m.interface = interface;
    m.member = member;
    m.signature = signature;
    m.body.assign(body.begin(), body.end());
    return encode(m);
}

std::vector<std::uint8_t> string_body(std::string_view text)
{
    Writer w;
    w.string(text);
    return std::move(w.bytes);
}

std::vector<std::uint8_t> open_file_body(std::string_view title, std::string_view handle_token)
{
    Writer w;
    w.string(""); // no parent window
    w.string(title);
    w.u32(0); // the options' length, set below
    // Counted back from the end, since u32 may have put padding in front of the number. With an
    // eight-letter title the strings end at 21, so the length sits at 24 and not at 21.
    std::size_t const length_at = w.bytes.size() - 4;
    // The padding before the first entry is not part of the array's length, so start is taken
    // after it. In the same example the length ends at 28 and start is 32.
    w.align(8);
    std::size_t const start = w.bytes.size();
    w.string("handle_token");
    w.signature("s");
    w.string(handle_token);
    // This padding lies between two entries, so it does count towards the length.
    w.align(8);
    w.string("directory");
    w.signature("b");
    // A D-Bus boolean is a 32-bit 0 or 1. True for "directory" asks the portal for folders instead
    // of files.
    w.u32(1);
    w.put_u32_at(length_at, std::uint32_t(w.bytes.size() - start));
    return std::move(w.bytes);
}

std::expected<std::string, Error> read_string(Message const& message)
{
    // Hello answers with a string and OpenFile with an object path; both have the same layout, so
    // one reader serves for the two.
    if (message.signature != "s" && message.signature != "o")
        return std::unexpected(Error::Malformed);
    Reader r(message.body, message.big_endian);
    auto s = r.string();
    if (!s)
        return std::unexpected(Error::Malformed);
    return *s;
}

std::expected<Response, Error> read_response(Message const& message)
{
    if (message.signature != "ua{sv}")
        return std::unexpected(Error::Malformed);
    Reader r(message.body, message.big_endian);
    Response out;
    auto code = r.u32();
    auto length = r.u32();
    // The dictionary's entries start on a multiple of 8, and its length counts from there. The
    // size test keeps end within the body.
    if (!code || !length || !r.align(8) || r.left() < *length)
        return std::unexpected(Error::Malformed);
    out.code = *code;
    std::size_t const end = r.pos() + *length;
    while (r.pos() < end) {
        if (!r.align(8))
            return std::unexpected(Error::Malformed);
        auto key = r.string();
        auto sig = r.signature();
        if (!key || !sig || !single_type(*sig))
            return std::unexpected(Error::Malformed);
        // Only an array of strings under this key is kept. Other keys, and a "uris" of another
        // type, are passed over by their signature, so further results from a portal do no harm.
        if (*key == "uris" && *sig == "as") {
            auto n = r.u32();
            if (!n || r.left() < *n)
                return std::unexpected(Error::Malformed);
            std::size_t const uris_end = r.pos() + *n;
            while (r.pos() < uris_end) {
                auto uri = r.string();
                if (!uri)
                    return std::unexpected(Error::Malformed);
                out.uris.push_back(std::move(*uri));
            }
            // A string that ran past the array's declared length would leave the reader inside the
            // next entry.
            if (r.pos() != uris_end)
                return std::unexpected(Error::Malformed);
        } else if (!r.skip_value(*sig, 0, 1)) {
            return std::unexpected(Error::Malformed);
        }
    }
    // The last entry has to end exactly where the dictionary's length says.
    if (r.pos() != end)
        return std::unexpected(Error::Malformed);
    return out;
}

// ---------------------------------------------------------------- the chooser

std::string request_path(std::string_view unique_name, std::string_view token)
{
    // The portal derives the path from the caller's unique name, without its colon and with dots
    // turned into underscores: ":1.42" and the token "t" give
    // "/org/freedesktop/portal/desktop/request/1_42/t".
    std::string sender;
    for (char c : unique_name) {
        if (c == ':')
            continue;
        sender += c == '.' ? '_' : c;
    }
    return fmt::format("{}/request/{}/{}", kPortalPath, sender, token);
}

std::expected<std::filesystem::path, Error> path_of_uri(std::string_view uri)
{
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size())
        return std::unexpected(Error::NotLocal);
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != kScheme[i])
            return std::unexpected(Error::NotLocal);
    }
    auto rest = uri.substr(kScheme.size());
    auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::unexpected(Error::NotLocal);
    auto host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::unexpected(Error::NotLocal);
    auto encoded = rest.substr(slash);
    // A query or a fragment is no part of a local path.
    if (encoded.find_first_of("?#") != std::string_view::npos)
        return std::unexpected(Error::NotLocal);
    // Decoding comes after the search for "?" and "#", so a folder name that holds one of them as
    // an escape, such as "%3F", is still accepted.
    auto path = unescape(encoded);
    if (!path)
        return std::unexpected(Error::NotLocal);
    return std::filesystem::path(*path);
}

namespace {

// A stream socket to the bus, with the bytes read but not yet taken.
class SocketBus final : public Bus {
public:
    // Takes ownership of the descriptor, which the destructor closes. Copying is deleted so that
    // it is closed once only.
    explicit SocketBus(int fd) : m_fd(fd) { }
    ~SocketBus() override { ::close(m_fd); }
    SocketBus(SocketBus const&) = delete;
    SocketBus& operator=(SocketBus const&) = delete;

    bool send(std::span<const std::uint8_t> bytes) override
    {
        while (!bytes.empty()) {
            // The socket may take only part of the bytes, so the loop goes on with the rest.
            // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could
            // end the program.
            auto n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes = bytes.subspan(std::size_t(n));
        }
        return true;
    }

    std::expected<Message, Error> receive(std::chrono::milliseconds limit) override
    {
        // One deadline covers all the reads for a message, so bytes that trickle in do not extend
        // the limit.
        auto const deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The buffer is looked at before the socket, since an earlier read may have brought
            // this whole message along with the last one.
            auto length = message_length(m_in);
            if (!length)
                return std::unexpected(length.error());
            if (*length && m_in.size() >= **length) {
                auto m = parse(std::span(m_in).first(**length));
                // The bytes are removed even when the message did not parse, so the next call
                // starts at the following message.
                m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(**length));
                return m;
            }
            if (!fill(deadline))
                return std::unexpected(m_error);
        }
    }

    // One line of the authentication exchange, without its CR LF.
    std::optional<std::string> line(std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            // Bytes after the CR LF stay in the buffer for the next call to line or receive.
            auto end = std::search(m_in.begin(), m_in.end(), kCrLf.begin(), kCrLf.end());
            if (end != m_in.end()) {
                std::string text(m_in.begin(), end);
                m_in.erase(m_in.begin(), end + 2);
                return text;
            }
            // A peer that sends more than 1024 bytes without a line end is given up, so the buffer
            // cannot grow until the deadline.
            if (m_in.size() > 1024 || !fill(deadline))
                return std::nullopt;
        }
    }

    bool send_text(std::string_view text) { return send(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size())); }

private:
    static constexpr std::string_view kCrLf = "\r\n";

    // True means only that the caller should look again, not that bytes came: an interrupted or
    // timed-out poll gives true as well. On false, m_error holds the reason.
    bool fill(std::chrono::steady_clock::time_point deadline)
    {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            m_error = Error::Timeout;
            return false;
        }
        pollfd p { m_fd, POLLIN, 0 };
        // The wait is cut to a minute so that a long limit fits poll's int; the callers' loops
        // make up the rest.
        int ready = ::poll(&p, 1, int(std::min<long long>(left, 60'000)));
        if (ready < 0 && errno == EINTR)
            return true;
        if (ready == 0)
            return true; // the deadline is looked at again
        if (ready < 0) {
            m_error = Error::Closed;
            return false;
        }
        std::uint8_t buffer[4096];
        auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            return true;
        // A recv of 0 bytes means that the other end closed the connection.
        if (n <= 0) {
            m_error = Error::Closed;
            return false;
        }
        m_in.insert(m_in.end(), buffer, buffer + n);
        return true;
    }

    int m_fd;
    // Received bytes in order: possibly several messages and the beginning of another.
    std::vector<std::uint8_t> m_in;
    Error m_error = Error::Closed;
};

// The socket of one "unix:" address, connected; none when it is not one or
// does not connect.
std::optional<int> connect_unix(std::string_view entry)
{
    if (!entry.starts_with("unix:"))
        return std::nullopt;
    std::optional<std::string> path, abstract;
    auto keys = entry.substr(5);
    // An address is a list of key=value pairs with commas between them. Keys other than the two
    // below are passed over: "unix:path=/run/user/1000/bus,guid=ab" gives just the path.
    while (!keys.empty()) {
        auto comma = keys.find(',');
        auto pair = keys.substr(0, comma);
        auto eq = pair.find('=');
        if (eq != std::string_view::npos) {
            auto key = pair.substr(0, eq);
            // Values are percent-escaped. One that does not decode leaves its key unset, as if it
            // were not given.
            auto value = unescape(pair.substr(eq + 1));
            if (key == "path")
                path = value;
            else if (key == "abstract")
                abstract = value;
        }
        if (comma == std::string_view::npos)
            break;
        keys.remove_prefix(comma + 1);
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    socklen_t length = 0;
    // The strict comparison leaves room for the closing NUL, which is there because the address
    // was zeroed. A path is preferred over an abstract name when both are usable.
    if (path && !path->empty() && path->size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path->data(), path->size());
        length = socklen_t(offsetof(sockaddr_un, sun_path) + path->size() + 1);
    } else if (abstract && !abstract->empty() && abstract->size() + 1 < sizeof address.sun_path) {
        // An abstract name is marked by a NUL as its first byte, hence the + 1. Each byte within
        // the length belongs to the name, so unlike for a path no closing NUL is counted.
        std::memcpy(address.sun_path + 1, abstract->data(), abstract->size());
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + abstract->size());
    } else {
        return std::nullopt;
    }
    // SOCK_CLOEXEC keeps the connection from passing to programs that this process starts.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), length) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

// Waits for the reply to one call: its body, or NoPortal for an error reply.
std::expected<Message, Error> reply_to(Bus& bus, std::uint32_t serial, std::chrono::milliseconds limit, std::vector<Message>& kept)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::unexpected(Error::Timeout);
        auto m = bus.receive(left);
        if (!m)
            return std::unexpected(m.error());
        // Replies carry the serial of the call they answer. A return or error for another serial
        // is dropped, and a message without a reply serial does not match.
        if ((m->type == Type::Return || m->type == Type::Error) && m->reply_serial == serial) {
            if (m->type == Type::Error) {
                quelvara_base::log::info(kPortalLog, "the bus answered {}", m->error_name);
                // Any error reply gives NoPortal. For calls to the bus itself, pick_folder turns
                // this into Refused.
                return std::unexpected(Error::NoPortal);
            }
            return std::move(*m);
        }
        if (m->type == Type::Signal)
            kept.push_back(std::move(*m)); // perhaps the response, looked at later
    }
}

// The path tells this request from others. Both handles are compared because the portal may have
// named the request itself.
bool is_response(Message const& m, std::string_view handle, std::string_view other_handle)
{
    return m.type == Type::Signal && m.interface == kRequest && m.member == "Response" && (m.path == handle || m.path == other_handle);
}

std::string match_rule(std::string_view handle)
{
    return fmt::format("type='signal',interface='{}',member='Response',path='{}'", kRequest, handle);
}

} // namespace

std::expected<std::unique_ptr<Bus>, Error> connect(std::string_view address)
{
    std::optional<int> fd;
    // The entries, separated by semicolons, are tried in order and the first that connects is
    // used. If authentication then fails, the later entries are not tried.
    while (!fd && !address.empty()) {
        auto semicolon = address.find(';');
        fd = connect_unix(address.substr(0, semicolon));
        if (semicolon == std::string_view::npos)
            break;
        address.remove_prefix(semicolon + 1);
    }
    if (!fd)
        return std::unexpected(Error::NoBus);
    // From here the descriptor belongs to the bus object, so the early returns below close it.
    auto bus = std::make_unique<SocketBus>(*fd);
    // The EXTERNAL mechanism: the bus checks our user id on the socket.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The protocol wants a single NUL byte before the first command; the explicit length is needed
    // because a view of "\0" alone would be empty. The user id is sent as the hex of its decimal
    // digits, so 1000 goes out as 31303030.
    if (!bus->send_text(std::string_view("\0", 1)) || !bus->send_text(fmt::format("AUTH EXTERNAL {}\r\n", hex(std::to_string(::getuid())))))
        return std::unexpected(Error::Closed);
    auto answer = bus->line(deadline);
    if (!answer)
        return std::unexpected(Error::Closed);
    if (!answer->starts_with("OK "))
        return std::unexpected(Error::Refused);
    // The bus sends no answer to BEGIN; binary messages follow at once, starting with Hello in
    // pick_folder.
    if (!bus->send_text("BEGIN\r\n"))
        return std::unexpected(Error::Closed);
    return std::unique_ptr<Bus>(std::move(bus));
}

std::expected<std::unique_ptr<Bus>, Error> session_bus()
{
    // A variable that is set but empty counts as unset. When the address is given and does not
    // connect, its error is returned and the runtime folder is not tried.
    if (char const* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return connect(address);
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return connect(fmt::format("unix:path={}/bus", runtime));
    return std::unexpected(Error::NoBus);
}

// Runs the whole exchange: Hello, a match on the response, OpenFile, then the wait for the
// Response signal. The bus must be freshly connected, since D-Bus accepts Hello only once, as the
// first call on a connection.
std::expected<std::filesystem::path, Error> pick_folder(Bus& bus, std::string_view title, Limits limits)
{
    // Signals that arrive while a reply is awaited. The response may be among them, so the final
    // loop goes through these first.
    std::vector<Message> kept;
    std::uint32_t serial = 0;
    auto call = [&](std::string_view destination, std::string_view path, std::string_view interface, std::string_view member,
                    std::string_view signature, std::vector<std::uint8_t> const& body) -> std::expected<Message, Error> {
        // The serial is raised before use, so the first call has 1 and 0 is not sent. Each call
        // has its own time limit, limits.reply.
        if (!bus.send(method_call(++serial, destination, path, interface, member, signature, body)))
            return std::unexpected(Error::Closed);
        return reply_to(bus, serial, limits.reply, kept);
    };

    auto hello = call(kBusName, kBusPath, kBusName, "Hello", "", {});
    if (!hello)
        return std::unexpected(hello.error() == Error::NoPortal ? Error::Refused : hello.error());
    auto unique = read_string(*hello);
    if (!unique)
        return std::unexpected(unique.error());

    // The request's path follows from our name and a token of ours, so the
    // match on its response is in place before the portal can answer.
    static std::atomic<unsigned> counter { 0 };
    // The process id and the counter keep tokens apart between processes and between calls; the
    // counter is atomic in case choosers are opened from several threads. The first token of
    // process 4711 is "quelvara4711_0".
    auto const token = fmt::format("quelvara{}_{}", ::getpid(), counter++);
    auto const handle = request_path(*unique, token);
    if (auto added = call(kBusName, kBusPath, kBusName, "AddMatch", "s", string_body(match_rule(handle))); !added)
        return std::unexpected(added.error() == Error::NoPortal ? Error::Refused : added.error());

    auto opened = call(kPortalName, kPortalPath, kChooser, "OpenFile", "ssa{sv}", open_file_body(title, token));
    if (!opened)
        return std::unexpected(opened.error());
    auto given = read_string(*opened);
    if (!given)
        return std::unexpected(given.error());
    // A portal that does not know handle tokens names a request of its own.
    if (*given != handle) {
        if (auto added = call(kBusName, kBusPath, kBusName, "AddMatch", "s", string_body(match_rule(*given))); !added)
            return std::unexpected(added.error() == Error::NoPortal ? Error::Refused : added.error());
    }

    // The time for the user's choice starts only now, so the calls above do not use it up.
    auto const deadline = std::chrono::steady_clock::now() + limits.choice;
    for (std::size_t next = 0;;) {
        Message m;
        // The kept signals are used up in their order of arrival before the bus is read again.
        // None are added during this loop, so once next reaches the end it stays there.
        if (next < kept.size()) {
            m = std::move(kept[next++]);
        } else {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::unexpected(Error::Timeout);
            auto received = bus.receive(left);
            if (!received)
                return std::unexpected(received.error());
            m = std::move(*received);
        }
        // Other traffic is ignored, for example the NameAcquired signal that the bus sends after
        // Hello.
        if (!is_response(m, handle, *given))
            continue;
        auto response = read_response(m);
        if (!response)
            return std::unexpected(response.error());
        // Code 1 is the portal's answer when the user dismissed the chooser.
        if (response->code == 1)
            return std::unexpected(Error::Cancelled);
        // Code 2: the chooser ended without an answer (no backend for it).
        if (response->code != 0)
            return std::unexpected(Error::NoPortal);
        // A successful answer without a folder is treated as if the user had chosen nothing; the
        // check also guards front() below.
        if (response->uris.empty())
            return std::unexpected(Error::Cancelled);
        return path_of_uri(response->uris.front());
    }
}

} // namespace quelvara_app::portal
