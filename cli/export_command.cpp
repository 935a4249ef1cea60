// chronotab export: written once the log manager's encoders can be called on their own.
#include "cli/cli.h"

int run_export(const export_options&)
{
    return cli_error(CLI_FAILED, "export is not built yet");
}
