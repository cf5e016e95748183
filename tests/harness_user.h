// Runs a check as an ordinary user, so that permission rules apply even when
// the tests run as root.
#pragma once

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs `check` in a child process (as "nobody" when running as root) and
// returns its result, or -1 when no such user exists.
inline int runAsUser(const std::function<int()>& check)
{
    passwd* nobody = nullptr;
    if (geteuid() == 0 && !(nobody = getpwnam("nobody"))) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (nobody && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) _exit(99);
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
