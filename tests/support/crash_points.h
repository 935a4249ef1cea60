// Crash-point testing. An action (a program run on the headless machine, or a few calls of
// the file layer) is run in a child process once for every mutating file call it makes and
// every way of cutting that call: killed before it, in the middle of it (a write stops after
// half its bytes) or after it, as SIGKILL or a power cut would end it. After each crash the
// parent looks at what the files hold.
//
//   int points = run_crash_points(rig.machine,
//       [&] { write the files as they are before the action },
//       [&] { rig.run(chrontbp_main, {"CHRONTBP"}); },
//       [&](const CrashPoint& p) { check the files; SCOPED_TRACE(describe(p)) });
//
// The parent never runs the action itself, so a keyboard script set up once serves every
// child. The child leaves with _exit, so that nothing of the parent's (a temporary
// directory) is cleaned up by it.
#pragma once
#include <functional>
#include <string>

#include "pc/machine.h"

namespace testing_support {

struct CrashPoint {
    int call;               // the nth mutating file call, 1-based
    pc::CrashWhen when;
};

std::string describe(const CrashPoint& point);

struct CrashRun {
    int points = 0;         // crash points at which the child was killed and checked
    int calls = 0;          // mutating file calls of the whole action
};

// prepare() runs in the parent before each child; act() in the child with the crash planned;
// check() in the parent after the child was killed. The points end at the first call number
// the action no longer reaches (or at max_calls).
CrashRun run_crash_points(pc::Machine& machine, const std::function<void()>& prepare,
                          const std::function<void()>& act,
                          const std::function<void(const CrashPoint&)>& check, int max_calls = 2000);

}  // namespace testing_support
