// CHRONTBP on the user's terminal.
#include "clock/clock.h"
#include "pc/host/front/run_terminal.h"

int main(int argc, char** argv) {
    return pc::host::run_on_terminal(clock_panel::chrontbp_main, argc, argv);
}
