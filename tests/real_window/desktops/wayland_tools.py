"""What a row on a Wayland compositor needs: a client's environment, wlroots'
headless settings and its screenshots."""

import os

from screenshots import ppm_of


def wayland_client_env(runtime_folder):
    """A native Wayland client's environment on a compositor the test
    started (socket wayland-sparkvale): no X display, no driver forced."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
    env.update(XDG_RUNTIME_DIR=str(runtime_folder), WAYLAND_DISPLAY="wayland-sparkvale")
    return env


# wlroots' compositors (sway, cage) headless, drawn by its pixman renderer,
# with no input device of their own.
WLROOTS_HEADLESS = ("WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1")


def wayland_screenshot(runtime, socket, words=()):
    """The whole output of a wlroots compositor, by grim (more of grim's
    words: which output, at what scale)."""
    return ppm_of(["grim", "-t", "ppm", *words, "-"], env={"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": str(runtime.folder),
                                                 "WAYLAND_DISPLAY": socket})
