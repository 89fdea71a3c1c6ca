/*
 * Starts python3 as a child with one pipe to its stdin and one from its stdout. The constructor
 * blocks until the first newline or the end of output; the destructor closes stdin first, because
 * that is what tells the child to end, and only then waits for it.
 */
#include "s3/helper_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace skiff::s3test {

HelperProcess::HelperProcess(const std::string& script, const std::vector<std::string>& args) {
    // Close-on-exec, so that no other child keeps a helper's stdin open.
    int in[2], out[2];
    // On this return pid_ and stdin_ are still -1, so the destructor does nothing.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return;
    }
    std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>(script.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    char c;
    while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') firstLine_ += c;
    ::close(out[0]);
}

HelperProcess::~HelperProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

}  // namespace skiff::s3test
