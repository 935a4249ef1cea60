// The host side of the printer: where a print run goes when it ends, and whether the
// destination is ready. Chosen by the host environment variable CHRONOTAB_PRINTER:
//
//   (unset), "lp"     CUPS through `lp`, as plain text; destination LPDEST, else PRINTER,
//                     else the CUPS default destination
//   "lp:DEST"         the same to destination DEST
//   "raw", "raw:DEST" CUPS through `lp -o raw`: the printer takes the bytes as they are
//   "file:PATH"       every job appended to the file PATH
//   "command:PROG ARG..."  every job on the standard input of PROG, started with the
//                     arguments as written (split at blanks; no shell is involved)
//
// Ready means: for CUPS, `lpstat` reports the destination enabled and accepting requests;
// for a file, it can be opened for appending (or made in its directory); for a command,
// the program is found. `lp` and `lpstat` are started with an argument vector, never
// through a shell, and see the host environment (CUPS_SERVER included).
//
// Missing (no waiting brings it): a setting not understood; for CUPS, no destination set
// and no default, or one that CUPS does not know (or no scheduler answering); for a
// command, a program not found. A file is never missing.
#pragma once
#include <string>
#include <vector>

#include "pc/printer.h"

namespace pc::host {

struct PrinterSetting {
    enum Kind { LP, RAW, FILE, COMMAND, INVALID } kind = LP;
    std::string destination;   // LP, RAW: empty for LPDEST / PRINTER / the CUPS default
    std::string path;          // FILE
    std::string command;       // COMMAND: the text after "command:"
};

// Parses a CHRONOTAB_PRINTER value (null or empty: LP with the default destination).
PrinterSetting parse_printer_setting(const char* value);

// The CUPS destination to use for a setting: its own, else LPDEST, else PRINTER, else what
// `lpstat -d` names as the default; empty when there is none.
std::string cups_destination(const PrinterSetting& setting);

// Reads `lpstat -p DEST` and `lpstat -a DEST` (in the C locale): enabled and accepting.
bool cups_destination_ready(const std::string& destination);
// Why CUPS cannot print to the destination at all, from `lpstat -p DEST`; empty when CUPS
// knows it (enabled or not).
std::string cups_destination_missing(const std::string& destination);

class HostPrinter : public pc::PrinterBackend {
public:
    bool ready() override;               // remembered for half a second
    int submit(const std::string& bytes) override;
    std::string missing() override;
    void forget_status() { checked_ = false; }
    const std::string& last_error() const { return last_error_; }

private:
    bool checked_ = false;
    bool last_ready_ = false;
    long long checked_at_ms_ = 0;
    std::string last_error_;
};

// Runs a program with the argument vector, the bytes on its standard input; stdout is kept
// in *out (when given) and stderr in *err. Returns the exit status, or -1 when it could not
// be started or was killed. Children see LC_ALL=C.
int run_with_input(const std::vector<std::string>& argv, const std::string& input,
                   std::string* out, std::string* err);

}  // namespace pc::host
