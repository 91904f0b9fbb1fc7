// A save store whose writes always fail and that holds nothing, for the tests
// of what game 2 does when a file cannot be written.
#pragma once

#include "quelvara_engine/services/persist.h"

namespace quelvara2_engine::fakes {

class FailingStore final : public quelvara_engine::SaveStore {
public:
    // The system's reason every write gives.
    static constexpr std::string_view kReason = "Read-only file system";
    std::optional<quelvara_engine::ByteVec> read(std::string_view) const override { return std::nullopt; }
    quelvara_engine::Written write(std::string_view name, std::span<const std::uint8_t>) override
    {
        return std::unexpected(quelvara_engine::WriteError { std::string(name), std::string(kReason) });
    }
    void remove(std::string_view) override { }
    std::vector<std::string> list() const override { return {}; }
};

} // namespace quelvara2_engine::fakes
