/*
 * Runs an action repeatedly in forked children, each set to die at one chosen file call, and lets
 * the parent inspect the files left behind. The parent reads the child's wait status to learn
 * whether the kill happened, did not apply or was never reached.
 */
#include "tests/support/crash_points.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testing_support {

std::string describe(const CrashPoint& point) {
    const char* when = point.when == pc::CrashWhen::BEFORE ? "before"
                     : point.when == pc::CrashWhen::MIDDLE ? "in the middle of"
                                                           : "after";
    return std::string("killed ") + when + " mutating file call " + std::to_string(point.call);
}

namespace {

// NO_MIDDLE means the call cannot be cut halfway; that point is skipped and not counted.
enum class Outcome { KILLED, NO_MIDDLE, FINISHED, FAILED };

Outcome run_child(pc::Machine& machine, const std::function<void()>& act, const CrashPoint& point) {
    pid_t pid = fork();
    if (pid < 0)
        return Outcome::FAILED;
    if (pid == 0) {
        // Planned in the child only, so the parent's machine never has a crash pending.
        machine.plan_crash(point.call, point.when);
        act();
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return Outcome::FAILED;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return Outcome::KILLED;
    // Must stand before the general exit test, which takes any other exit status as FINISHED.
    if (WIFEXITED(status) && WEXITSTATUS(status) == pc::CRASH_NO_MIDDLE_EXIT)
        return Outcome::NO_MIDDLE;
    if (WIFEXITED(status))
        return Outcome::FINISHED;
    return Outcome::FAILED;
}

}  // namespace

CrashRun run_crash_points(pc::Machine& machine, const std::function<void()>& prepare,
                          const std::function<void()>& act,
                          const std::function<void(const CrashPoint&)>& check, int max_calls) {
    CrashRun run;
    for (int call = 1; call <= max_calls; ++call) {
        for (pc::CrashWhen when : {pc::CrashWhen::BEFORE, pc::CrashWhen::MIDDLE, pc::CrashWhen::AFTER}) {
            CrashPoint point{call, when};
            // Needed before every child, because the previous one left its files partly changed.
            prepare();
            Outcome outcome = run_child(machine, act, point);
            // BEFORE comes first for each number, so finishing here means the call was never
            // reached. An action with three calls finishes at call 4, and calls becomes 3.
            if (outcome == Outcome::FINISHED && when == pc::CrashWhen::BEFORE) {
                run.calls = call - 1;
                return run;
            }
            // BEFORE has just shown that this call exists, so finishing at MIDDLE or AFTER is an
            // error.
            if (outcome == Outcome::FAILED || outcome == Outcome::FINISHED) {
                ADD_FAILURE() << describe(point) << ": the child " 
                              << (outcome == Outcome::FAILED ? "ended abnormally" : "was not killed");
                return run;
            }
            if (outcome == Outcome::KILLED) {
                ++run.points;
                SCOPED_TRACE(describe(point));
                check(point);
                // A failed ASSERT only returns from check itself, so the loop has to be stopped
                // here.
                if (testing::Test::HasFatalFailure())
                    return run;
            }
        }
    }
    ADD_FAILURE() << "the action makes more than " << max_calls << " mutating file calls";
    return run;
}

}  // namespace testing_support
