// The program quelvara-brisel.
#include "quelvara_app/cli.h"

#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // However the run ends (a return, or exit after a message), SDL is shut
    // down whole: what its subsystems and the desktop bus hold is released.
    std::atexit(SDL_Quit);
    return quelvara_app::cli::main(argc, argv);
}
