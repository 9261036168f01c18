#pragma once

#include "support/ProgramArguments.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace drumvex3::test
{
/** A program the test starts and talks to in lines: commands go to its
    standard input, answers come from its standard output. It inherits the
    test's environment (a temporary HOME too) and its standard error, so what
    it reports there shows in the test's output. JUCE's ChildProcess reads a
    child's output but cannot write to its input. Both directions run over
    one socket pair, so a write to a program that ended fails instead of
    raising SIGPIPE in the test. */
class CommandedChildProcess
{
public:
    explicit CommandedChildProcess (const juce::StringArray& arguments)
    {
        int ends[2] = { -1, -1 };
        if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_adddup2 (&actions, ends[1], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);

        const ProgramArguments argv (arguments);
        if (::posix_spawn (&pid, argv.program(), &actions, nullptr, argv.get(), environ) != 0)
            pid = -1;
        ::posix_spawn_file_actions_destroy (&actions);

        ::close (ends[1]);
        channel = ends[0];
    }

    /** Closes the program's input, which tells it to end, and waits for it
        (killing it after a while, so a hung program cannot hang the test). */
    ~CommandedChildProcess()
    {
        closeInput();
        waitForExit (10000);
        if (channel >= 0)
            ::close (channel);
    }

    bool isRunning() const noexcept   { return pid > 0; }

    /** Writes one line (the newline is added). */
    bool send (const juce::String& line)
    {
        const auto text = (line + "\n").toStdString();
        size_t done = 0;
        while (channel >= 0 && ! inputClosed && done < text.size())
        {
            const auto written = ::send (channel, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += (size_t) written;
        }
        return done == text.size();
    }

    /** The next line the program writes, without its newline; nothing when
        none came within the time or the program ended. */
    std::optional<juce::String> readLine (int timeoutMs = 20000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            if (const auto end = received.find ('\n'); end != std::string::npos)
            {
                const auto line = juce::String::fromUTF8 (received.data(), (int) end);
                received.erase (0, end + 1);
                return line;
            }

            const auto now = juce::Time::getMillisecondCounter();
            if (channel < 0 || now >= deadline)
                return std::nullopt;

            pollfd ready { channel, POLLIN, 0 };
            if (::poll (&ready, 1, (int) (deadline - now)) <= 0)
                continue;

            char buffer[4096];
            const auto got = ::recv (channel, buffer, sizeof (buffer), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return std::nullopt;
            received.append (buffer, (size_t) got);
        }
    }

    /** The program reads the end of its input; its answers still come. */
    void closeInput()
    {
        if (channel >= 0 && ! inputClosed)
            ::shutdown (channel, SHUT_WR);
        inputClosed = true;
    }

    /** The program's exit code once it ended by itself within the time, else
        -1 (and it is killed). */
    int waitForExit (int timeoutMs)
    {
        if (pid <= 0)
            return exitCode;

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        int status = 0;
        for (;;)
        {
            const auto ended = ::waitpid (pid, &status, WNOHANG);
            if (ended == pid)
                break;
            if (ended < 0 && errno != EINTR)
            {
                pid = -1;
                return exitCode;
            }
            if (juce::Time::getMillisecondCounter() >= deadline)
            {
                ::kill (pid, SIGKILL);
                while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
                pid = -1;
                return exitCode;
            }
            juce::Thread::sleep (5);
        }

        pid = -1;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        return exitCode;
    }

    CommandedChildProcess (const CommandedChildProcess&) = delete;
    CommandedChildProcess& operator= (const CommandedChildProcess&) = delete;

private:
    pid_t pid = -1;
    int channel = -1;
    bool inputClosed = false;
    int exitCode = -1;
    std::string received;
};
} // namespace drumvex3::test
