// Error display and chunk ids.
#include "brinevm/error.h"

#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace brinevm {

// Turns errors into message text. LuaError::fmt picks the text by kind, and SyntaxError::display
// puts the chunk id and line before its message.
std::string SyntaxError::display() const
{
    return fmt::format("{}:{}: {}", chunkid(chunk_name), line, message);
}

std::string LuaError::fmt() const
{
    switch (kind) {
    case Kind::Syntax: return syntax.display();
    case Kind::Runtime: return runtime.message;
    case Kind::OutOfMemory: return "not enough memory";
    case Kind::ErrorInErrorHandling: return "error in error handling";
    case Kind::Io: return io_text;
    case Kind::Yield: return "cannot yield";
    }
    return {};
}

std::string chunkid(std::string_view s)
{
    using quelvara_base::utf8_lossy;
    if (s.empty())
        return "[string \"\"]";
    if (s[0] == '=')
        return utf8_lossy(s.substr(1, 59));
    if (s[0] == '@') {
        // A longer file name keeps its last 52 bytes, after three dots that show the cut.
        if (s.size() - 1 <= 52)
            return utf8_lossy(s.substr(1));
        return "..." + utf8_lossy(s.substr(s.size() - 52));
    }
    std::size_t len = std::min<std::size_t>(s.size(), 43);
    // Source text ends at the first newline or after 43 bytes: "x=1\ny=2" gives len 3 and shows as
    // [string "x=1..."].
    auto nl = s.find('\n');
    if (nl != std::string_view::npos && nl < len)
        len = nl;
    if (len == s.size())
        return "[string \"" + utf8_lossy(s) + "\"]";
    return "[string \"" + utf8_lossy(s.substr(0, len)) + "...\"]";
}

} // namespace brinevm
