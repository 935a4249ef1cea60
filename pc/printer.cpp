/*
 * Gathers printed bytes into one open run and turns the run into a single job when it ends. The
 * DOS and BIOS character calls both feed printer_put_byte; printer_end_run then hands the job to
 * the backend or, without one, adds it to the captured list. All state sits in the current
 * machine's PrinterState.
 */
#include "pc/printer.h"

#include "pc/machine.h"

namespace pc {

namespace {

PrinterState& printer() { return machine().printer; }

// The backend may wait (the spooler asked, a job handed over): what the program drew before
// it is shown first.
PrinterBackend* backend_before_wait() {
    machine().before_host_work();
    return printer().backend;
}

}  // namespace

// The backend is looked up when a run ends, so a run already open goes to the one installed by
// then.
void set_printer_backend(PrinterBackend* backend) { printer().backend = backend; }
PrinterBackend* printer_backend() { return printer().backend; }

void printer_begin_run() {
    // The result of this implicit end is dropped; a caller that wants the backend's error ends the
    // run itself.
    if (printer().run_open) printer_end_run();
    printer().run_open = true;
    printer().run.clear();
}

void printer_put_byte(uint8_t b) {
    PrinterState& p = printer();
    if (!p.run_open) printer_begin_run();
    p.run.push_back(char(b));
}

int printer_end_run() {
    PrinterState& p = printer();
    if (!p.run_open) return 0;
    // The run is closed and its bytes are moved out before submit is called, so a failed job
    // leaves no open run and is not kept for another try.
    p.run_open = false;
    std::string job;
    job.swap(p.run);
    if (job.empty()) return 0;
    if (p.backend == nullptr) {
        p.captured.push_back(job);
        return 0;
    }
    return backend_before_wait()->submit(job);
}

bool printer_run_open() { return printer().run_open; }

void printer_finish() { printer_end_run(); }

void dos_print_char(uint8_t ch) {
    machine().pump(Machine::Pump::SERVICE);
    printer_put_byte(ch);
}

uint8_t bios_printer_status(int printer_number) {
    if (printer_number != 0) return PRINTER_TIMEOUT | PRINTER_IO_ERROR;
    PrinterState& p = printer();
    bool ready = p.backend ? backend_before_wait()->ready() : p.capture_ready;
    return ready ? PRINTER_READY : PRINTER_OFF_LINE;
}

std::string printer_missing() {
    PrinterState& p = printer();
    return p.backend ? backend_before_wait()->missing() : p.capture_missing;
}

void bios_printer_service(Regs& r) {
    switch (r.ah()) {
    case 0x00:   // print the character in AL
        // With DX = 1 the character is dropped and AH returns 09h, timeout plus I/O error.
        if (r.dx == 0) printer_put_byte(r.al());
        r.set_ah(bios_printer_status(r.dx));
        break;
    case 0x01:   // initialise the port
    case 0x02:   // status
        r.set_ah(bios_printer_status(r.dx));
        break;
    default: break;
    }
}

const std::vector<std::string>& printer_jobs() { return printer().captured; }

void printer_clear_jobs() {
    // Empties the capture and discards an open run without submitting it; the backend stays
    // installed.
    printer().captured.clear();
    printer().run.clear();
    printer().run_open = false;
    printer().capture_ready = true;
    printer().capture_missing.clear();
}

void printer_set_capture_ready(bool ready) { printer().capture_ready = ready; }

void printer_set_capture_missing(const std::string& why) { printer().capture_missing = why; }

}  // namespace pc
