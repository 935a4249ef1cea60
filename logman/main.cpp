// CTLOGP on the user's terminal.
#include "logman/logman.h"
#include "pc/host/front/run_terminal.h"

int main(int argc, char** argv) {
    return pc::host::run_on_terminal(logman::ctlogp_main, argc, argv);
}
