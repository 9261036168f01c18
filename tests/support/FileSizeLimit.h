#pragma once

#include "support/ProgramArguments.h"

#include <juce_core/juce_core.h>

#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace drumvex3::test
{
/** Runs `action` in a child process whose files may grow to at most
    `limitBytes`: a write that would pass the limit takes only what fits and
    the next one fails (EFBIG, SIGXFSZ ignored), as on a disk that fills up
    while a file is written. Returns the child's exit code: what `action`
    returned, or -1 when the child did not exit by itself. Needs no root. */
inline int runWithFileSizeLimit (juce::int64 limitBytes, const std::function<int()>& action)
{
    const auto child = ::fork();
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { (rlim_t) limitBytes, (rlim_t) limitBytes };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        // No destructors or exit handlers of the test process run in the child.
        ::_exit (action());
    }
    if (child < 0)
        return -1;

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

/** Runs a program (its path first in `arguments`) under the same limit;
    the ignored SIGXFSZ carries over into the program. Returns its exit code. */
inline int runProgramWithFileSizeLimit (juce::int64 limitBytes, const juce::StringArray& arguments)
{
    return runWithFileSizeLimit (limitBytes, [&arguments]
    {
        const ProgramArguments argv (arguments);
        ::execv (argv.program(), argv.get());
        return 127;
    });
}
} // namespace drumvex3::test
