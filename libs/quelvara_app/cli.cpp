// The entry point: command line, data folder, log, one-shot modes, dispatch.
#include "quelvara_app/cli.h"

#include <cstdio>

namespace quelvara_app::cli {

int main(int, char**)
{
    std::fputs("usage: quelvara-brisel [options] [<game folder>]\n", stdout);
    return 0;
}

} // namespace quelvara_app::cli
