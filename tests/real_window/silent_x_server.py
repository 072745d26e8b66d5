#!/usr/bin/env python3
"""An X server that takes connections and never answers.

It listens on the abstract socket that Xlib tries first, at a display number
of its own, and never accepts: each client's connection waits in the queue
with its set-up unread, as with a server that has hung. Prints the number
once it listens, then waits until it is killed.

A stopped Xvfb did this job before, until something sent it SIGCONT: the
kernel does so (with SIGHUP) to a process group that becomes orphaned while
one of its members is stopped, and then the "silent" server answered.
"""
import os
import signal
import socket
import sys

FIRST_NUMBER = 30000


def main():
    start = FIRST_NUMBER + os.getpid() % 5000
    for number in range(start, start + 5000):
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind("\0/tmp/.X11-unix/X%d" % number)
        except OSError:
            listener.close()
            continue
        listener.listen(64)
        print(number, flush=True)
        while True:
            signal.pause()
    sys.exit("silent_x_server: no free display number")


if __name__ == "__main__":
    main()
