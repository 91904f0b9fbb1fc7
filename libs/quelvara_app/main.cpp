// The program quelvara-brisel.
#include "quelvara_app/cli.h"

int main(int argc, char** argv) { return quelvara_app::cli::main(argc, argv); }
