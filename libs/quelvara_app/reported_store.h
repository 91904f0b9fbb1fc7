// The game's save folder as the front end hands it to an engine: a folder
// store whose failed writes are told to the player, not only logged.
#pragma once

#include "quelvara_engine/services/persist.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace quelvara_app::desktop {

class ReportedStore final : public quelvara_engine::SaveStore {
public:
    // Called with the entry's file and the system's reason for every failed
    // write (the program's is save_failed).
    using Report = quelvara_engine::DirStore::FailureReport;

    ReportedStore(std::filesystem::path folder, Report report);

    std::optional<quelvara_engine::ByteVec> read(std::string_view name) const override { return m_store.read(name); }
    quelvara_engine::Written write(std::string_view name, std::span<const std::uint8_t> bytes) override { return m_store.write(name, bytes); }
    std::optional<quelvara_engine::Unreadable> unreadable_entry(std::string_view name) const override { return m_store.unreadable_entry(name); }
    void remove(std::string_view name) override { m_store.remove(name); }
    std::vector<std::string> list() const override { return m_store.list(); }
    bool keep_aside(std::string_view name, std::string_view reason) override { return m_store.keep_aside(name, reason); }
    std::optional<std::string> keep_aside_named(std::string_view name, std::string_view reason) override
    {
        return m_store.keep_aside_named(name, reason);
    }

private:
    quelvara_engine::DirStore m_store;
};

} // namespace quelvara_app::desktop
