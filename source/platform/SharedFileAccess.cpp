/*
 * Serialises access to a shared file through flock() on a lock file, and identifies a file's
 * current version through stat(). The lock's constructor ends with either a held descriptor or a
 * failure reason, and the destructor closes only a held one.
 */
#include "platform/SharedFileAccess.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murl
{
InterProcessFileLock::InterProcessFileLock (const juce::File& lockFile, int timeoutMs)
{
    const auto fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        failureReason = "the lock file could not be opened (" + juce::String (std::strerror (errno)).toLowerCase() + ")";
        return;
    }

    // Polled rather than waited for in flock() itself, which has no time limit.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            fileDescriptor = fd;
            return;
        }

        // Saved at once, since the calls that build the message could change errno. A lock held
        // elsewhere or an interrupting signal leads to another attempt.
        const auto error = errno;
        if (error != EWOULDBLOCK && error != EINTR)
        {
            failureReason = "the file could not be locked (" + juce::String (std::strerror (error)).toLowerCase() + ")";
            break;
        }
        // Tested after the attempt, so a timeout of 0 still tries once.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            failureReason = "another program kept the file locked";
            break;
        }
        juce::Thread::sleep (2);
    }

    ::close (fd);
}

InterProcessFileLock::~InterProcessFileLock()
{
    // Closing the only descriptor of the open file releases its lock.
    if (fileDescriptor >= 0)
        ::close (fileDescriptor);
}

FileVersion FileVersion::of (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    // Widened before multiplying: 2 s and 5 ns become 2000000005.
    return { info.st_dev, info.st_ino, (juce::int64) info.st_size,
             (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec };
}
} // namespace murl
