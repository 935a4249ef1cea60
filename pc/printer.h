// The printer of the machine: the DOS standard printer device (int 21h 05h) and the BIOS
// printer service (int 17h) over one print run at a time.
//
// A print run is what a program sends between printer_begin_run and printer_end_run; the
// run's bytes go out unchanged as one job when it ends. A byte put while no run is open
// opens one, so a program that only writes characters still makes whole jobs, provided the
// run is ended (printer_finish at the end of the program ends what is left open).
//
// Where the jobs go is the backend's business: whoever makes the machine gives it one
// (MachineConfig::printer_backend; the terminal's run gives the host printer, CUPS, a file or
// a command: pc/host/front/printer_host.h). Without one, jobs are kept in memory for the
// tests. The printer's state is the machine's own (Machine::printer).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/regs.h"

namespace pc {

// BIOS printer status bits (int 17h, AH on return).
enum : uint8_t {
    PRINTER_TIMEOUT = 0x01,
    PRINTER_IO_ERROR = 0x08,
    PRINTER_SELECTED = 0x10,
    PRINTER_OUT_OF_PAPER = 0x20,
    PRINTER_ACK = 0x40,
    PRINTER_NOT_BUSY = 0x80,
    PRINTER_READY = PRINTER_NOT_BUSY | PRINTER_SELECTED,   // 90h
    PRINTER_OFF_LINE = PRINTER_IO_ERROR,                    // 08h
};

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // The destination exists and takes jobs now.
    virtual bool ready() = 0;
    // Sends one job; 0 when it was handed over, else a DOS error code.
    virtual int submit(const std::string& bytes) = 0;
    // Why there is no destination to wait for (none set up, no such printer, a printer
    // command not found); empty when there is one, ready or not.
    virtual std::string missing() { return ""; }
};

// The printer of one machine: its backend, the run open now and the in-memory capture.
struct PrinterState {
    PrinterBackend* backend = nullptr;   // null: the in-memory capture; not owned
    bool run_open = false;
    std::string run;
    std::vector<std::string> captured;
    bool capture_ready = true;
    std::string capture_missing;
};

// The current machine's backend from now on; null: the in-memory capture. Not owned.
void set_printer_backend(PrinterBackend* backend);
PrinterBackend* printer_backend();

// --- print runs ---------------------------------------------------------------------------
void printer_begin_run();        // ends (submits) a run still open first
void printer_put_byte(uint8_t b);
// Submits the run as one job (nothing when the run is empty or none is open); 0 or the
// backend's error.
int printer_end_run();
bool printer_run_open();
// Ends what is left open at the end of a program.
void printer_finish();

// --- DOS and BIOS ---------------------------------------------------------------------------
void dos_print_char(uint8_t ch);                // 21h 05h
uint8_t bios_printer_status(int printer);       // 17h 02h: 90h when ready
// Why no printer is there at all (PrinterBackend::missing); empty when there is one.
std::string printer_missing();
void bios_printer_service(Regs& r);             // behind vector 17h: 00h, 01h, 02h

// --- the in-memory capture (no backend installed) ----------------------------------------
const std::vector<std::string>& printer_jobs();
void printer_clear_jobs();
// Whether the capture reports ready (tests of the not-ready paths).
void printer_set_capture_ready(bool ready);
// The capture's answer to printer_missing (tests of the missing printer).
void printer_set_capture_missing(const std::string& why);

}  // namespace pc
