#pragma once

// A process of another user: a child that gives up root for the user nobody and answers
// one question. Root may look at and signal every process, so what the system keeps
// from other users (another user's descriptors, kill() answering EPERM) is seen only
// from a process without root.

#include <functional>
#include <optional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// The answer to question, asked in a child process running as nobody; none where this
// process may not make one (it runs without root) or the child could not change its user.
inline std::optional<bool> askAsAnotherUser(const std::function<bool()>& question) {
    constexpr uid_t kNobody = 65534;
    constexpr char kNoAnswer = 2;
    int answer[2];
    if (::geteuid() != 0 || ::pipe(answer) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        char said = kNoAnswer;
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
            said = question() ? 1 : 0;
        [[maybe_unused]] const auto written = ::write(answer[1], &said, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    char said = kNoAnswer;
    if (pid > 0 && ::read(answer[0], &said, 1) != 1)
        said = kNoAnswer;
    ::close(answer[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return said == kNoAnswer ? std::nullopt : std::optional<bool>(said == 1);
}
