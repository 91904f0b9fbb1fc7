// xmllint as the second opinion on the XML files the 3D edition writes.
#pragma once

#include "quelvara_base/testing/quelvara_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace q4_saves_test {

// The game's files hold several top-level elements, which XML proper does
// not allow, and no encoding: xmllint reads the elements inside one root,
// declared windows-1252. An empty result means xmllint found the text
// well-formed; else its complaint.
inline std::string xmllint_complaint(std::string_view file_text)
{
    static constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" ?>";
    std::string_view body = file_text;
    if (!body.starts_with(kDeclaration))
        return "the text does not begin with the declaration";
    body.remove_prefix(kDeclaration.size());
    quelvara_testing::TempDir dir;
    auto const path = dir / "wrapped.xml";
    std::string wrapped = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<file>";
    wrapped += body;
    wrapped += "</file>\n";
    quelvara_testing::write_file(path, wrapped);
    auto result = quelvara_testing::run("xmllint --noout " + quelvara_testing::shell_quote(path.string()) + " 2>&1");
    if (result.exit_code == 0 && result.out.empty())
        return {};
    return result.out.empty() ? "xmllint failed" : result.out;
}

} // namespace q4_saves_test

#define EXPECT_XMLLINT_ACCEPTS(text)                                          \
    do {                                                                      \
        QUELVARA_REQUIRE_TOOL("xmllint");                                     \
        EXPECT_EQ(::q4_saves_test::xmllint_complaint(text), std::string()); \
    } while (0)
