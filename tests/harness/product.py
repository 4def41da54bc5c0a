"""The product's names as the tests meet them: its folders and files in a test Windows, its
registry keys, service and firewall rules, and the fixed texts of its dialogues. Each is written
here once, as the program writes it, and every test takes it from here.

The vendor origin, the setup-code prefix and the display identity (the name people read and the
publisher) are the build's own settings; they are read from the build under test when first asked
for, so that what needs no build can be tested without one.
"""
import re

from .workspace import build_setting

SERVICE_NAME = "KorvaleServer"
VERSION = "1.0.0"
SETUP_EXE = "KorvaleServerSetup.exe"

# The installation in a test Windows (Program Files and ProgramData as the test Windows has them).
INSTALL_DIR = "C:\\Program Files\\Korvale Server"
NEW_DIR = INSTALL_DIR + ".new"
OLD_DIR = INSTALL_DIR + ".old"
STAGING_DIR = INSTALL_DIR + ".staging"  # the staging folder, beside the program folder
RUN_LOCK = INSTALL_DIR + ".lock"  # held by a run of setup or the uninstall from its start
PACKAGES_DIR = INSTALL_DIR + ".packages"  # verified package archives, named by their digest
REMOVED_DIR = INSTALL_DIR + ".removed"  # an uninstalled program, until it has ended
SERVICE_EXE_NAME = "KorvaleServer.exe"  # the program's copy that the service runs
SERVICE_EXE = INSTALL_DIR + "\\" + SERVICE_EXE_NAME
NODE_EXE = INSTALL_DIR + "\\bin\\node.exe"
SERVER_SCRIPT = INSTALL_DIR + "\\app\\server.mjs"
DATA_FOLDER = "C:\\ProgramData\\Korvale Server"
CONFIG = DATA_FOLDER + "\\config.json"
LOG = DATA_FOLDER + "\\logs\\server.log"


# Under HKEY_LOCAL_MACHINE; reg.exe takes them with "HKLM\\" in front.
SERVICE_KEY = "System\\CurrentControlSet\\Services\\" + SERVICE_NAME
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + SERVICE_NAME
PRODUCT_KEY = "Software\\Korvale Server"  # the program's own key; it remembers the release's version
RELEASE_VERSION_VALUE = "ReleaseVersion"
UPDATE_PENDING_VALUE = "UpdatePending"
DATA_FOLDER_VALUE = "DataFolderId"  # and which data folder setup made or took over
EVENT_SOURCE = "Korvale Server Setup"  # the program's source in the Application event log
EVENT_SOURCE_KEY = "System\\CurrentControlSet\\Services\\EventLog\\Application\\" + EVENT_SOURCE
HOST_EVENT_SOURCE = "Korvale Server"  # the service host's source, registered and removed with the setup's
HOST_EVENT_SOURCE_KEY = "System\\CurrentControlSet\\Services\\EventLog\\Application\\" + HOST_EVENT_SOURCE

SERVICE_ACCOUNT = "NT SERVICE\\" + SERVICE_NAME

# The process's exit codes.
EXIT_SUCCESS = 0
EXIT_FAILURE = 1
EXIT_ANOTHER_RUN = 1618
SERVICE_DESCRIPTION = "Runs your Korvale server: chat, voice and its secure web address."

# (name, protocol, local ports) of the inbound rules, in the order they are made.
FIREWALL_RULES = (
    ("Korvale Server (web)", "TCP", "80,443"),
    ("Korvale Server (voice TCP)", "TCP", "7881"),
    ("Korvale Server (voice UDP)", "UDP", "50000-60000"),
)
FIREWALL_RULE_NAMES = tuple(name for name, _, _ in FIREWALL_RULES)

# --- the setup dialogue ----------------------------------------------------------------------
BANNER = [f"Korvale Server {VERSION} for Windows", "-" * 32]
CODE_PROMPT = "Setup code (Settings > Your servers on Korvale): "
ADDRESS_PROMPT = "Your server's address, like chat.example.com: "
UPDATE_NOTICE = "Korvale Server is already set up here. This updates it to the latest version."
UPDATE_PROMPT = "If you reset its key on Korvale, paste the new setup code. Otherwise just press Enter: "
DOWNLOADING = "Downloading..."  # then each package's name, indented by two blanks
INSTALLING = "Installing..."
REGISTERING = "Registering with Korvale..."
STARTING = "Starting..."
CHECKING = "Checking that it runs..."
SERVER_RUNNING = "Korvale Server is running."
CLOSE_PROMPT = "Press Enter to close."

OLD_WINDOWS = "This needs Windows 10, Windows 11 or Windows Server 2019 or newer."
BAD_CODE = "That setup code doesn't look right. Copy it again from Korvale."
BAD_ADDRESS = "Give your server's address, like chat.example.com."
UNREADABLE_ADDRESS = "Couldn't read this server's address from its settings."
UNREACHABLE = "Couldn't reach Korvale. Check this computer's internet connection."
MALFORMED = "Korvale's download list didn't make sense. Try again later."
UNSAFE = "Korvale's download list didn't make sense."
INCOMPLETE = "The download was incomplete. Try again."
UNSIGNED = "Korvale's download list wasn't signed by Korvale, so nothing was installed. Try again later."
OLDER = "Korvale's download list is older than the version installed here, so nothing was installed."
BELOW_FLOOR = "Korvale's download list is older than this setup program accepts, so nothing was installed."
IMAGE_NOT_HELD = ("Couldn't open this setup program so that nothing can change it while it runs. Close any program "
                  "that uses it and try again.")
SERVICE_BEING_REMOVED = ("The Windows service is still being removed. Close the Services window, or restart Windows, "
                         "and run this again.")
SETUP_FAILED = "Setup didn't finish (see above). Make a new setup code on Korvale and run this again."
SETUP_NOT_STARTED = "Couldn't start the server's setup command."


def setup_exit_detail(code):
    """The registration record's line for a server setup command that ran and failed."""
    return f"The server's setup command ended with exit code {code}."


def unreadable_code_file(path):
    return f"Couldn't read the setup code from {path}."


def another_address(configured, given):
    """An update given an address other than the one the server is set up for."""
    return f"This server is set up for {configured}, not {given}, so nothing was changed."


# --- the command line's refusals --------------------------------------------------------------
SETUP_TAKES = "Setup takes --quiet, --code-file <file>, --address <host> and --release-folder <folder>."
UNINSTALL_TAKES = "The uninstall takes --quiet and --delete-data."
DELETE_DATA_ALONE = "--delete-data needs --quiet."


def unknown_option(argument, uninstall=False):
    return f"Unknown option {argument}. {UNINSTALL_TAKES if uninstall else SETUP_TAKES}"


def needs_a_value(option):
    return f"{option} needs a value."


def given_twice(option):
    return f"{option} is given twice."


def refusal_screen(message):
    """The whole screen of a command line that is refused: no banner, no wait for Enter."""
    return ["", f"Error: {message}"]


START_FAILED = "Couldn't start the server. It will be tried again in 30 s."  # the host's event 2001


def server_ended(exit_code, ran_s, pause_s):
    """The service host's record (event 2000) of a server that ended by itself."""
    return (f"The server ended by itself with exit code {exit_code} after {ran_s} s. "
            f"It will be started again in {pause_s} s.")


# An update taken back after its swap.
UPDATE_STOPPED = ("The new version stopped right after it started, so the previous version is running again. "
                  f"Its log is in {LOG}")
UPDATE_NOT_STARTED = f"The new version didn't start, so the previous version is running again. Its log is in {LOG}"
UPDATE_SETUP_FAILED = ("Setup didn't finish (see above). The previous version is running again. Make a new setup "
                       "code on Korvale and run this again.")
FIRST_INSTALLATION_STOPPED = f"It installed but stopped right after it started. Its log is in {LOG}"
UPDATE_STOPPED_NOT_RESTARTED = ("The new version stopped right after it started, and the previous version didn't "
                                f"start either. Its log is in {LOG}")
UPDATE_STOPPED_BACK_IN_PLACE = ("The new version stopped right after it started, so the previous version is back in "
                                f"place. Its log is in {LOG}")
UPDATE_SETUP_NOT_STARTED = "Couldn't start the server's setup command. The previous version is running again."


def new_version_not_moved_aside(old_folder):
    return ("Couldn't move the new version out of the way (is something using its folder?). The previous version "
            f"is in {old_folder}; run this again to put it back.")
# What the record of a failed proof says of the server.
NO_SERVER_APPEARED = "No server process appeared."
NOT_WATCHED = "The new version could not be watched."


def server_ended_in_window(exit_code):
    """The start of the record's string for a server that ended within the proof window; its time
    follows."""
    return f"The server ended with exit code {exit_code} after "


def plain_title():
    """The console window's title, but while a package downloads."""
    return display_name()


def download_title(name):
    """How the window title starts while the package name downloads; the progress follows."""
    return f"{display_name()} - downloading {name} ("


def copy_title(name):
    """How the window title starts while the package name is copied from a release folder."""
    return f"{display_name()} - copying {name} ("


def checksum_message(name):
    return f"{name} didn't match its checksum, so it wasn't used. Try again later."


def already_downloaded(name):
    """The package line of a package taken from the package cache."""
    return f"  {name} (already downloaded)"


def release_folder_manifest(folder):
    """Where a release folder holds its manifest."""
    return folder + "\\downloads\\server\\manifest-win-x64.txt"


def no_folder_manifest(folder):
    return f"Couldn't find Korvale's download list at {release_folder_manifest(folder)}."


def not_in_folder(name, folder):
    return f"{name} isn't in {folder}."


def folder_checksum_message(name, folder):
    return f"{name} in {folder} didn't match its checksum, so it wasn't used."


def not_an_administrators_folder(folder):
    return (f"The folder {folder} wasn't made by an administrator, so it wasn't used. "
            "Move it out of the way and run this again.")


def others_may_change(folder):
    return (f"The folder {folder} can be changed by other users, so it wasn't used. Make it private to "
            "administrators or move it out of the way, and run this again.")


def linked_settings(folder):
    return (f"The server's settings in {folder} are a link, so they weren't used. "
            "Move them out of the way and run this again.")


ALREADY_RUNNING = "Korvale Server setup is already running on this computer. Wait for it to finish and try again."
INSTALLED_COPY = ("This is the installed copy of Korvale Server. To update it, run the KorvaleServerSetup.exe "
                  "you downloaded.")
NOT_ADMINISTRATOR = "Run KorvaleServerSetup.exe as an administrator."


def could_not_clear(folder):
    return f"Couldn't clear {folder}. Close any program that uses it and try again."


def first_installation_opening():
    """The lines before the first question of a first installation."""
    return BANNER + ["", "Before you start: point your domain at this computer and open the ports in the guide:",
                     f"  {guide_url()}", ""]


def summary(address, version=VERSION, quiet=False):
    """The last lines of a run that installed and started the service, release version; a quiet
    run's end without the wait for Enter."""
    return [
        STARTING,
        CHECKING,
        "",
        SERVER_RUNNING,
        f"  Version: {version}",
        f"  Open it: https://{address}  (or from Settings > Your servers on Korvale)",
        f"  Its log: {LOG}",
        f"  Update:  run {SETUP_EXE} again",
        "It can take a minute to get its security certificate the first time.",
    ] + ([] if quiet else ["", CLOSE_PROMPT])


def error_screen(message, windows_error=None, quiet=False):
    """The last lines of the screen after a fatal error: the Windows error behind it, when one is,
    under the message, and unless quiet the wait for Enter."""
    return ["", f"Error: {message}", *([windows_error] if windows_error else []),
            *([] if quiet else ["", CLOSE_PROMPT])]


# The console's line under an error message when a Windows error caused it.
WINDOWS_ERROR = re.compile(r"Windows error (\d+|0x[0-9A-F]{8})(: .+)?")


def without_windows_error(lines):
    """The screen's lines with the Windows error line under the error message, where there is one,
    taken out once its form is checked: for failures whose Windows error depends on the system."""
    lines = list(lines)
    for i, line in enumerate(lines[:-1]):
        if line.startswith("Error: ") and lines[i + 1].startswith("Windows error"):
            assert WINDOWS_ERROR.fullmatch(lines[i + 1]), lines[i + 1]
            del lines[i + 1]
            break
    return lines


# --- the uninstall dialogue ------------------------------------------------------------------
REMOVE_PROMPT = "Remove Korvale Server from this computer? [y/N] "
DATA_PROMPT = "Also delete your server's data (all its messages, channels and settings)? [y/N] "
REMOVED = "Korvale Server has been removed."


# --- the build's own settings ----------------------------------------------------------------
def release_floor():
    """The oldest release version the build under test accepts."""
    return build_setting("KORVALE_RELEASE_FLOOR")


def vendor_origin():
    return build_setting("KORVALE_VENDOR_ORIGIN")


def guide_url():
    return vendor_origin() + "/hosting"


def setup_code_prefix():
    return build_setting("KORVALE_SETUP_CODE_PREFIX")


def display_name():
    """The product's name where Windows shows it: the window title, the service, the Apps list."""
    return build_setting("KORVALE_DISPLAY_NAME")


def publisher():
    return build_setting("KORVALE_PUBLISHER")
