"""url_check.py: the one rule for the URLs the release tools take from the environment.

    checked_url(name, value, folder=False)

returns `value` when it is an http:// or https:// URL with a host, and raises BadUrl, with one
line that names the variable (or option) `name` and says what is wrong, when it is not:

  * not valid UTF-8 (on POSIX, os.environ carries such bytes as lone surrogates:
    surrogateescape), a control or format character (CR and LF would reach the request line
    of the time-stamping server), any white space;
  * another scheme, no host, a port that is no number, a user name or password (they would
    show on command lines and in the manifests);
  * with folder=True (a download folder the setup's name is appended to), a query or fragment.

Each tool calls it before it builds anything, so a bad variable stops the run while there is
nothing to undo.
"""

import unicodedata
import urllib.parse

SCHEMES = ("http://", "https://")
# Unicode's control, format, private-use and unassigned characters (its "C" categories).
_INVISIBLE_CATEGORIES = ("Cc", "Cf", "Co", "Cn")


class BadUrl(ValueError):
    pass


def _problem(value, folder):
    """Why `value` is refused, or None."""
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        return "is not valid UTF-8"
    for char in value:
        if unicodedata.category(char) in _INVISIBLE_CATEGORIES:
            return f"holds the control character U+{ord(char):04X}"
        if char.isspace():
            return f"holds white space (U+{ord(char):04X})"
    if not value.startswith(SCHEMES):
        return "does not start with http:// or https://"
    parts = urllib.parse.urlsplit(value)
    if "@" in parts.netloc:
        return "holds a user name or password"
    if not parts.hostname:
        return "names no host"
    try:
        parts.port
    except ValueError:
        return "has a port that is no number"
    if folder and ("?" in value or "#" in value):
        return "has a query or fragment (the setup's file name is appended to it)"
    return None


def checked_url(name, value, folder=False):
    """`value`, when it is a URL the release tools can use; BadUrl naming `name` otherwise."""
    problem = _problem(value, folder)
    if problem:
        what = "the http(s) URL of the release's download folder" if folder else "an http(s) URL"
        raise BadUrl(f"{name} must be {what}; {ascii(value)} {problem}")
    return value
