// getUserName and getPassword.  On a terminal the user is prompted (the
// password without echo); otherwise one line is read from standard input,
// which is how tests and scripts answer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "plugin/host_interface.h"

namespace {

// One line from standard input without its newline, or null at end of
// input or when it is longer than maxLength.
char *readAnswer(const char *prompt, int maxLength, bool echo) {
    bool terminal = isatty(STDIN_FILENO);
    struct termios saved;
    bool restore = false;
    if (terminal) {
        // Echo goes off before the prompt shows, so nothing typed in answer
        // to it can be echoed.
        if (!echo && tcgetattr(STDIN_FILENO, &saved) == 0) {
            struct termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            restore = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
        fputs(prompt, stderr);
        fflush(stderr);
    }
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length = getline(&line, &capacity, stdin);
    if (restore) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        fputc('\n', stderr);
    }
    if (length < 0) {
        free(line);
        return nullptr;
    }
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (maxLength >= 0 && length > maxLength) {
        fprintf(stderr, "cli_host: the answer is longer than %d characters\n", maxLength);
        memset(line, 0, static_cast<size_t>(length));
        free(line);
        return nullptr;
    }
    return line;
}

}  // namespace

extern "C" char *getUserName(int maxLength, int) { return readAnswer("User name: ", maxLength, true); }

extern "C" char *getPassword(int maxLength) { return readAnswer("Password: ", maxLength, false); }
