// KWIDO, the general build of the help viewer, on the user's terminal.
#include "helpview/viewer.h"
#include "pc/host/front/run_terminal.h"

int main(int argc, char** argv) { return run_on_terminal(helpview::kwido_main, argc, argv); }
