#pragma once

// Fixtures that only POSIX systems have.

#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/types.h>

namespace testsupport {

// Debian's unprivileged user and group.
constexpr uid_t nobody = 65534;

struct ChildOptions
{
    bool unprivileged = false;
    long long fileSizeLimit = -1; // RLIMIT_FSIZE in bytes, -1 for none: a full disk in small
    int deadlineMilliseconds = 10000; // a child still running then is killed: the call hung
};

// Runs the body in a child process and returns its exit code: -1 when it hung past the
// deadline, 111 or 112 when the child could not be set up.
int runInChild(const std::function<int()>& body, const ChildOptions& options);

} // namespace testsupport
