// A game host's window for the hosts' tests: it records what the host asks
// of it (title, cursor, grabs, full screen, the last picture presented).
#pragma once

#include "quelvara_app/host_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fake_window {

using quelvara_app::host::HostWindow;

class FakeWindow final : public HostWindow {
public:
    std::size_t width = 1280, height = 960;
    bool fullscreen = false;
    bool lock_ok = true, confine_ok = true;
    bool locked = false, confined = false, cursor_shown = true;
    int presents = 0, redraws = 0;
    std::string title;
    std::vector<std::pair<double, double>> warps;
    std::vector<std::uint32_t> last; // the last picture presented

    std::pair<std::size_t, std::size_t> size() const override { return { width, height }; }
    bool is_fullscreen() const override { return fullscreen; }
    void set_fullscreen(bool on) override { fullscreen = on; }
    void set_title(std::string const& t) override { title = t; }
    std::vector<std::pair<std::size_t, std::size_t>> size_requests;
    void request_size(std::size_t w, std::size_t h) override { size_requests.emplace_back(w, h); }
    void show_cursor(bool shown) override { cursor_shown = shown; }
    bool grab_locked() override { return locked = lock_ok; }
    bool grab_confined() override { return confined = confine_ok; }
    void release_grab() override { locked = confined = false; }
    bool warp(double x, double y) override
    {
        warps.emplace_back(x, y);
        return true;
    }
    void request_redraw() override { ++redraws; }
    bool present(std::span<const std::uint32_t> pixels, std::size_t w, std::size_t h) override
    {
        EXPECT_EQ(pixels.size(), w * h);
        ++presents;
        last.assign(pixels.begin(), pixels.end());
        return true;
    }
    // The rows each present_rows handed over: the first one and how many.
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    bool present_rows(std::span<const std::uint32_t> pixels, std::size_t w, std::size_t h, std::size_t first, std::size_t rows) override
    {
        bands.emplace_back(first, rows);
        return present(pixels, w, h);
    }
    // The rectangles each present_rect handed over: left, top, columns, rows.
    std::vector<std::array<std::size_t, 4>> rects;
    bool present_rect(std::span<const std::uint32_t> pixels, std::size_t w, std::size_t h, std::size_t left, std::size_t first,
        std::size_t columns, std::size_t rows) override
    {
        rects.push_back({ left, first, columns, rows });
        return present_rows(pixels, w, h, first, rows);
    }
    std::string last_error() const override { return "refused"; }
};

} // namespace fake_window
