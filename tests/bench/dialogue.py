"""The setup dialogue's fixed texts and the answers the scenarios type, in one place."""
from testwin import build_setting

PREFIX = build_setting("KORVALE_SETUP_CODE_PREFIX")
GOOD_CODE = PREFIX + "Abc123_-xyz7890abcdefgh"
CODE_PROMPT = "Setup code (Settings > Your servers on Korvale): "
ADDRESS_PROMPT = "Your server's address, like chat.example.com: "
UPDATE_PROMPT = "If you reset its key on Korvale, paste the new setup code. Otherwise just press Enter: "


def error_screen(message):
    """The last four lines of the screen after a fatal error."""
    return ["", f"Error: {message}", "", "Press Enter to close."]
