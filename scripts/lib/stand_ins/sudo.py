#!/usr/bin/env python3
"""A stand-in for a handheld firmware's sudo, which lets the player run
anything as root without a password, for the handheld checks: it runs the
command as its child (as this same user), as sudo 1.9 does without a
terminal, and passes on to it the signals it gets, but for those sent by the
command itself or by a member of the command's or of sudo's own process group
(src/exec_nopty.c, signal_cb_nopty, of sudo 1.9.13 and later). It ends with
the command's status, or by the signal that ended the command. Options before
the command (--preserve-env=..., -E) are taken and have no effect here: the
environment is kept whole."""
import ctypes
import os
import signal
import sys

PR_SET_NAME = 15

RELAYED = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM,
           signal.SIGUSR1, signal.SIGUSR2, signal.SIGCONT, signal.SIGWINCH)


def command_of(argv):
    args = list(argv)
    while args and args[0].startswith('-'):
        if args.pop(0) == '--':
            break
    return args


def sent_by_own(info, child):
    if info.si_pid in (0, child):
        return info.si_pid == child
    try:
        group = os.getpgid(info.si_pid)
    except OSError:
        return False
    return group in (child, os.getpid())


def main():
    # The process name that killall, pkill without -f and ps see.
    ctypes.CDLL(None).prctl(PR_SET_NAME, b'sudo', 0, 0, 0)
    command = command_of(sys.argv[1:])
    if not command:
        sys.exit('usage: sudo [options] command')
    waited = set(RELAYED) | {signal.SIGCHLD}
    signal.pthread_sigmask(signal.SIG_BLOCK, waited)
    child = os.fork()
    if child == 0:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, waited)
        try:
            os.execvp(command[0], command)
        except OSError as error:
            print(f'sudo: {command[0]}: {error.strerror}', file=sys.stderr)
            os._exit(127)
    while True:
        pid, status = os.waitpid(child, os.WNOHANG)
        if pid == child:
            break
        info = signal.sigwaitinfo(waited)
        if info.si_signo != signal.SIGCHLD and not sent_by_own(info, child):
            os.kill(child, info.si_signo)
    if os.WIFSIGNALED(status):
        number = os.WTERMSIG(status)
        signal.signal(number, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [number])
        os.kill(os.getpid(), number)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
