// Fuzz target: game 2's messages: the id taken from a script argument, its
// lookup in a message text and the layout of what was found. The first byte
// picks the code page, the input up to the first 0xFF byte is the argument,
// the rest the message text.
#include "fuzz_input.h"

#include "quelvara2_engine/message/message.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace message = quelvara2_engine::message;
    quelvara_fuzz::quiet_logs();
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    if (bytes.empty())
        return 0;
    auto const page = static_cast<quelvara_data::TextCodePage>(bytes[0] % 6);
    auto const input = bytes.subspan(1);
    auto const cut = std::find(input.begin(), input.end(), std::uint8_t(0xFF));
    auto const argument = input.first(static_cast<std::size_t>(cut - input.begin()));
    auto const texts = cut == input.end() ? input.last(0) : input.subspan(argument.size() + 1);

    auto const id = message::id_of(argument);
    if (id.size() > message::kMaxId)
        __builtin_trap();
    auto const found = message::lookup(texts, id);
    if (found.found && found.text.size() > message::kMaxText)
        __builtin_trap();
    // Seven pixels a byte: long texts take the two-line path.
    message::Measure const measure { [](std::span<const std::uint8_t> b) { return std::pair { std::int32_t(7 * b.size()), 16 }; }, page };
    auto const lines = message::layout(found.text, found.found, measure, 640, 480);
    std::size_t total = 0;
    for (auto const& line : lines)
        total += line.bytes.size();
    auto const shown = std::min<std::size_t>(found.text.size(),
        static_cast<std::size_t>(std::find(found.text.begin(), found.text.end(), std::uint8_t(0)) - found.text.begin()));
    if (lines.empty() || lines.size() > 2 || total != shown)
        __builtin_trap();
    return 0;
}
