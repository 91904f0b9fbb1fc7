// The made-up definitions and chapters the interpreter tests share.
#pragma once

#include "quelvara2_engine/script/script.h"
#include "quelvara_test_support/q2_script_fixtures.h"
#include "recording_host.h"

#include <gtest/gtest.h>

namespace quelvara2_engine::script::testing {

namespace fx = quelvara_test_support::q2;

// Character, object, subject and zone ids are their positions below.
inline fx::DefNamesWriter definitions(bool with_q3_names = true)
{
    // As position gives the id, a name put in the middle shifts the ids of those after it; new
    // names belong at the end of their list.
    fx::DefNamesWriter d;
    d.characters = { "DUMMY", "HERO", "DEMON_RAT", "CHAC", "KEY", "DEMON_DOGUE" };
    d.objects = { "NOTHING,0", "KEY,5", "TORCH,7", "ROPE,-1", "GOLD_COIN,9" };
    d.subjects = { "SUBJ_A,11", "SUBJ_B,12", "SUBJ_C,13" };
    for (auto name : kKeyNames)
        d.variables.emplace_back(name);
    for (auto name : { "MYVAR", "OTHER", "SpecialEventDone", "PSYCHOMOVE", "LOADING" })
        d.variables.emplace_back(name);
    if (with_q3_names)
        for (auto name : { "INITPUZZLE", "STARTPUZZLE", "FINPUZZLE", "ANGLEMONS", "ANGLEDAME", "LIMITEANGLEWARPXMIN",
                 "LIMITEANGLEWARPXMAX", "PERSOJOUEUR", "LOADVUEMONDE", "CREATESUJ", "PLAYERNAME", "ADDSUIVEUR",
                 "KILLSUIVEUR", "ENABLESUIVEUR", "DISABLESUIVEUR", "CLEARSUIVEURS", "ENABLEZONE", "DISABLEZONE",
                 "SPRPLEINECRAN", "VUEANGLES", "CHANGETYPEOBJET", "DISABLEWARP", "PLAYSOUND", "PLAYVOICE", "FADEMUSIK",
                 "TANGAGEWARP", "INITRECALAGE", "DISPLAY", "WAITFORRECALAGE", "PLAYCUTANIMP", "PLAYCUTANIMO",
                 "SUPFRAMEPERSO", "SUPFRAMEOBJET", "UNANIMATE", "ANIMATE", "WAITFORFLAG", "WAITFORFINANIMP",
                 "WAITFORFINANIMO", "SAVE", "LOAD", "FLAGRECALAGE" })
            d.variables.emplace_back(name);
    d.zones = { "NOZONE", "DOOR", "WINDOW" };
    return d;
}

// The definitions are built with their default, so the names added for with_q3_names are declared
// for this script too.
inline Script make_q2()
{
    auto s = Script::create(definitions().bytes());
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error());
    return std::move(*s);
}

inline Script make_q3(bool is_2004 = false)
{
    auto s = Script::create_q3(definitions().bytes());
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error());
    // The flag is set after creation but before any chapter is loaded.
    s->is_2004 = is_2004;
    return std::move(*s);
}

// Loads chapter text as chapter 1.
inline void load(Script& s, RecordingHost& host, std::initializer_list<std::string_view> lines, int number = 1)
{
    // The number must fit a byte: 256 would be stored under 256 but loaded as chapter 0. A chapter
    // already stored under the number is replaced.
    host.chapters[number] = fx::chapter_script(lines);
    // A failed assertion leaves only this helper; the calling test goes on, with the log not
    // cleared.
    ASSERT_TRUE(s.load_chapter(host, static_cast<std::uint8_t>(number)));
    // Clearing the log here lets a test compare it with only what its own steps cause after the
    // load.
    host.log.clear();
}

// An unknown name reads as -9999, so a misspelt variable fails a comparison with any other value.
inline std::int32_t var_of(Script const& s, std::string_view name) { return s.var(name).value_or(-9999); }

} // namespace quelvara2_engine::script::testing
