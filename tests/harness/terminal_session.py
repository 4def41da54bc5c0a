"""The first process of a test terminal: it runs the program in the terminal, writes the end mark
with the program's exit code once the program has ended, and keeps the terminal up until its
reader closes it.

The terminal's first process is its controlling process, and when that process ends the kernel
hangs the terminal up and drops whatever output its reader has not received yet. A Windows
program's output reaches the terminal through the test Windows' console host and the kernel's
terminal buffers, a moment after the program wrote it; so a program that was the controlling
process itself could end before its screen had arrived, and take the screen with it. Here the
program ends first, the mark follows everything it wrote (a terminal keeps its output in order),
and the reader that has read the mark has read the whole screen.

    terminal_session.py [--stdin-closed | --stdin-pipe] PROGRAM [ARGUMENT...]

With --stdin-closed the program's input is /dev/null rather than the terminal; with --stdin-pipe
it is a pipe that this process holds open and never writes to, as a deployment tool's agent may
leave it.
"""
import os
import signal
import sys

# An operating system command that terminals and the screen renderer ignore.
END_MARK = b"\x1b]7777;program ended with %d\x07"


def main(argv):
    stdin = argv[0] if argv[:1] in (["--stdin-closed"], ["--stdin-pipe"]) else None
    program = argv[1:] if stdin else argv
    # The write end stays open in this process, unwritten, for as long as the program runs.
    reader, writer = os.pipe() if stdin == "--stdin-pipe" else (None, None)
    pid = os.fork()
    if pid == 0:
        try:
            if stdin == "--stdin-closed":
                null = os.open(os.devnull, os.O_RDONLY)
                os.dup2(null, 0)
                os.close(null)
            elif stdin == "--stdin-pipe":
                os.dup2(reader, 0)
                os.close(reader)
                os.close(writer)
            os.execvp(program[0], program)
        finally:
            os._exit(127)
    if reader is not None:
        os.close(reader)
    # Keys such as Ctrl+C are the program's to handle, not this process's.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGQUIT, signal.SIG_IGN)
    _, status = os.waitpid(pid, 0)
    os.write(1, END_MARK % os.waitstatus_to_exitcode(status))
    # Until the reader closes the terminal, which ends this process with SIGHUP.
    while True:
        signal.pause()


if __name__ == "__main__":
    main(sys.argv[1:])
