// brine: runs a Lua source or precompiled file like lua5.1, or lists its code like luac5.1 -l (a test and benchmark tool).
#include "brinevm/listing.h"
#include "brinevm/load.h"
#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fputs("usage: brine [-l | -p] file.lua\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    bool list = false, parse_only = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        std::string opt = argv[i];
        if (opt == "-l")
            list = true;
        else if (opt == "-p")
            parse_only = true;
        else
            return usage();
    }
    if (i + 1 != argc)
        return usage();
    std::string path = argv[i];
    // Read with stdio: a file stream would set up the whole locale machinery
    // of the C++ library, which costs start-up time and resident memory.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        std::fprintf(stderr, "brine: cannot open %s\n", path.c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[16384];
    while (std::size_t got = std::fread(block, 1, sizeof block, in.get()))
        bytes.insert(bytes.end(), block, block + got);
    if (std::ferror(in.get())) {
        std::fprintf(stderr, "brine: cannot read %s\n", path.c_str());
        return 1;
    }
    std::string name = "@" + path;
    if (list || parse_only) {
        auto p = brinevm::compile_or_undump_in(bytes, name, false);
        if (!p) {
            std::fprintf(stderr, "brine: %s\n", p.error().syntax.to_lua_bytes().c_str());
            return 1;
        }
        if (list)
            std::fputs(brinevm::list_chunk(**p).c_str(), stdout);
        return 0;
    }
    auto L = brinevm::Lua::new_empty();
    // Our own test driver: every library, the test library too, without the
    // restrictions of game states.
    brinevm::stdlib::LibPolicy policy;
    policy.unrestricted = true;
    if (auto r = brinevm::stdlib::open_libs_selective(*L, brinevm::stdlib::kLibAll | brinevm::stdlib::kLibTest, policy); !r) {
        std::fprintf(stderr, "brine: %s\n", r.error().fmt().c_str());
        return 1;
    }
    auto f = L->load_bytes(bytes, name);
    int status = 0;
    if (!f) {
        std::fprintf(stderr, "brine: %s\n", f.error().syntax.to_lua_bytes().c_str());
        return 1;
    }
    std::uint64_t func = L->top;
    L->push(brinevm::Val::object(brinevm::Tag::Function, *f));
    auto err = L->protected_call(func, 0);
    std::fflush(stdout);
    if (err) {
        std::fprintf(stderr, "brine: %s\n", L->to_display(*err).c_str());
        status = 1;
    }
    return status;
}
