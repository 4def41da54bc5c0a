"""Every Wine process of the test bench starts with the Linux address space laid out without
randomisation.

This Wine runs without its preloader, which would reserve the fixed addresses that Windows
programs expect before Linux places anything. With a randomised layout, Linux now and then puts a
mapping of the new process where Windows keeps its shared user data; Wine then cannot start that
process ("failed to map the shared user data: c0000018", shown only on its err channel) and it
ends with exit code 1 before running an instruction of its own. That is a program that ends
without a byte on its console, a stand-in that fails a sound archive, a helper that says nothing:
about one start in six hundred. The layout without randomisation keeps those addresses free every
time. A process's children inherit it, so setting it in the process that starts the test Windows'
programs covers their children, services and the wineserver too."""
import ctypes

# from the kernel's <linux/personality.h>
ADDR_NO_RANDOMIZE = 0x0040000
QUERY = 0xFFFFFFFF


def without_randomisation():
    """Lays out the address space of every program this process starts from now on without
    randomisation; returns the personality set."""
    libc = ctypes.CDLL(None, use_errno=True)
    current = libc.personality(QUERY)
    if current < 0:
        raise OSError(ctypes.get_errno(), "personality")
    wanted = current | ADDR_NO_RANDOMIZE
    if wanted != current and libc.personality(wanted) < 0:
        raise OSError(ctypes.get_errno(), "personality")
    return libc.personality(QUERY)
