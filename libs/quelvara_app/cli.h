// The entry point: command line, data folder, log, one-shot modes, dispatch.
#pragma once

namespace quelvara_app::cli {

// Runs the program and gives its exit code.
int main(int argc, char** argv);

} // namespace quelvara_app::cli
