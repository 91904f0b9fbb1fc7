// Message boxes and folder picker with scripted answers, recording every box
// shown, for the tests of the dialogues.
#pragma once

#include "quelvara_app/library/first_start.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelvara_app_test {

// A test fills answers and folders before it runs the dialogue code, then reads boxes, urls,
// errors and pickers to see what was asked. Both queues are used up from the front, one entry per
// call, so entries must stand in the order the questions come.
class FakeDialogs final : public quelvara_app::desktop::Dialogs {
public:
    struct Box {
        std::string text;
        std::vector<std::string> buttons;
    };
    int ask(std::string_view text, std::string_view first, std::string_view second, std::string_view third) override
    {
        boxes.push_back({ std::string(text), { std::string(first), std::string(second), std::string(third) } });
        return next_answer();
    }
    bool ask2(std::string_view text, std::string_view first, std::string_view second) override
    {
        boxes.push_back({ std::string(text), { std::string(first), std::string(second) } });
        // Answers are button indexes from 0, so a scripted 0 gives true and 1 gives false.
        return next_answer() == 0;
    }
    std::optional<std::filesystem::path> pick_folder(std::string_view title) override
    {
        EXPECT_EQ(title, quelvara_app::desktop::kPickerTitle);
        ++pickers;
        // Running out of folders is no test failure, unlike running out of answers: it reads the
        // same as a scripted nullopt.
        if (folders.empty())
            return std::nullopt;
        auto f = folders.front();
        folders.pop_front();
        return f;
    }
    void open_url(std::string_view address) override { urls.emplace_back(address); }
    void error(std::string_view text) override { errors.emplace_back(text); }

    std::deque<int> answers;
    std::deque<std::optional<std::filesystem::path>> folders;
    std::vector<Box> boxes;
    std::vector<std::string> urls, errors;
    int pickers = 0;

private:
    int next_answer()
    {
        if (answers.empty()) {
            // Reads boxes.back(), so callers must record their box before asking for an answer.
            ADD_FAILURE() << "no answer scripted for: " << boxes.back().text;
            // Falls back to the last button, index 2 of three, so the run can go on after the
            // failure.
            return int(boxes.back().buttons.size()) - 1;
        }
        int a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace quelvara_app_test
