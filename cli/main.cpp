// The chronotab command line, on a machine without a screen.
#include "cli/cli.h"
#include "pc/host/front/run_quiet.h"

int main(int argc, char** argv) {
    return pc::host::run_without_screen(cli::chronotab_cli_main, argc, argv);
}
