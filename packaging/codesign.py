#!/usr/bin/env python3
"""codesign.py: Authenticode signing of the release's Windows files with osslsigncode.

The release is signed when both of these are set in the environment, and left unsigned when
neither is:

    GLIMMERFALL_SIGN_PFX              the certificate and its key (PKCS#12)
    GLIMMERFALL_SIGN_PASSWORD_FILE    a file whose first line is the PKCS#12 password (the line
                                      ends at the first CR or LF; the rest of the file is unread)
    GLIMMERFALL_SIGN_TIMESTAMP_URL    optional: an RFC 3161 time-stamping server (url_check.py)

The password goes from that file to osslsigncode through a pipe, its standard input
(-readpass /dev/stdin): it appears on no command line, in no log, in no output and in no file
of ours, not even a temporary one.

    codesign.py check          exits 1 with a message when the variables are set halfway, name
                               files that cannot be read or a bad time-stamp URL; says whether
                               the release is signed
    codesign.py sign FILE      signs FILE in place; when signing fails, FILE stays as it was
    codesign.py finalize FILE  the same for a working copy of the release's own (makensis's
                               !finalize and !uninstfinalize), which is removed when signing
                               fails: no half-signed release stays
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import url_check

PFX_VARIABLE = "GLIMMERFALL_SIGN_PFX"
PASSWORD_FILE_VARIABLE = "GLIMMERFALL_SIGN_PASSWORD_FILE"
TIMESTAMP_VARIABLE = "GLIMMERFALL_SIGN_TIMESTAMP_URL"
DESCRIPTION = "Glimmerfall"
PLUGIN_TARGET = "amd64-unicode"   # the script's Target


class SigningError(Exception):
    pass


class Signing:
    """A certificate to sign with: the paths of the PKCS#12 and its password file, absolute."""

    def __init__(self, pfx, password_file, timestamp_url):
        self.pfx = pfx
        self.password_file = password_file
        self.timestamp_url = timestamp_url

    def environment(self):
        """The variables that give this signing to a child process (makensis's finalize steps)."""
        values = {PFX_VARIABLE: self.pfx, PASSWORD_FILE_VARIABLE: self.password_file}
        if self.timestamp_url:
            values[TIMESTAMP_VARIABLE] = self.timestamp_url
        return values

    def password(self):
        """The password file's first line, without its line end."""
        try:
            with open(self.password_file, "rb") as password_file:
                lines = password_file.read().splitlines()
        except OSError as error:
            raise SigningError(f"cannot read {PASSWORD_FILE_VARIABLE} ({error.strerror})")
        return lines[0] if lines else b""

    def sign(self, source, target):
        """Writes a signed copy of the PE file `source` to `target`, which must not exist yet
        (SHA-256, time-stamped when a server is given)."""
        command = ["osslsigncode", "sign", "-pkcs12", self.pfx, "-readpass", "/dev/stdin",
                   "-h", "sha256", "-n", DESCRIPTION]
        if self.timestamp_url:
            command += ["-ts", self.timestamp_url]
        command += ["-in", source, "-out", target]
        try:
            result = subprocess.run(command, input=self.password(), capture_output=True)
        except OSError as error:
            raise SigningError(f"cannot run osslsigncode ({error}); install Debian's osslsigncode")
        if result.returncode != 0 or not os.path.isfile(target):
            if os.path.exists(target):
                os.remove(target)
            printed = (result.stdout + result.stderr).decode("utf-8", "replace").rstrip()
            raise SigningError(f"osslsigncode could not sign {source} (exit {result.returncode}):\n"
                               f"{printed}")

    def sign_in_place(self, path, working_copy=False):
        """Replaces the file `path` with a signed copy, made beside it and renamed over it. When
        signing fails, `path` stays as it was, unless it is a `working_copy` of the release's
        own: that one is removed."""
        if os.path.islink(path) or not os.path.isfile(path):
            raise SigningError(f"{path} is no file (or a link): name the file to sign itself")
        work = tempfile.mkdtemp(prefix=".codesign.", dir=os.path.dirname(os.path.abspath(path)))
        try:
            signed = os.path.join(work, os.path.basename(path))
            self.sign(path, signed)
            shutil.copymode(path, signed)
            os.replace(signed, path)
        except BaseException:
            if working_copy and os.path.lexists(path):
                os.remove(path)
            raise
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def signed_plugins(self, makensis, folder):
        """Signed copies of makensis's plugins for the script's target, in `folder` (which the
        script then takes them from: !addplugindir)."""
        source = os.path.join(nsis_dir(makensis), "Plugins", PLUGIN_TARGET)
        names = sorted(name for name in os.listdir(source) if name.lower().endswith(".dll"))
        if not names:
            raise SigningError(f"no NSIS plugins in {source}")
        os.makedirs(folder, exist_ok=True)
        for name in names:
            self.sign(os.path.join(source, name), os.path.join(folder, name))


def nsis_dir(makensis):
    """The folder of makensis's data (its NSISDIR), as makensis reports it."""
    result = subprocess.run([makensis, "-HDRINFO"], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True)
    found = re.search(r"\bNSISDIR=([^,\r\n]+)", result.stdout)
    if not found:
        raise SigningError(f"{makensis} -HDRINFO names no NSISDIR")
    return found.group(1)


def from_environment(environ=os.environ):
    """The signing the environment asks for: None for an unsigned release. A half-given one
    (a single variable, or files that cannot be read) is an error, never an unsigned release."""
    pfx = environ.get(PFX_VARIABLE, "")
    password_file = environ.get(PASSWORD_FILE_VARIABLE, "")
    timestamp_url = environ.get(TIMESTAMP_VARIABLE, "")
    if not pfx and not password_file:
        if timestamp_url:
            raise SigningError(f"{TIMESTAMP_VARIABLE} is set but {PFX_VARIABLE} and "
                               f"{PASSWORD_FILE_VARIABLE} are not: set all of them, or none")
        return None
    if not pfx or not password_file:
        given, missing = ((PFX_VARIABLE, PASSWORD_FILE_VARIABLE) if pfx
                          else (PASSWORD_FILE_VARIABLE, PFX_VARIABLE))
        raise SigningError(f"{given} is set but {missing} is not: set both to sign the release, "
                           "or neither for an unsigned one")
    if timestamp_url:
        try:
            url_check.checked_url(TIMESTAMP_VARIABLE, timestamp_url)
        except url_check.BadUrl as error:
            raise SigningError(str(error)) from None
    for variable, path in ((PFX_VARIABLE, pfx), (PASSWORD_FILE_VARIABLE, password_file)):
        if not os.path.isfile(path) or not os.access(path, os.R_OK):
            raise SigningError(f"{variable} names {path}, which is no readable file")
    return Signing(os.path.abspath(pfx), os.path.abspath(password_file), timestamp_url)


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "check":
        try:
            signing = from_environment()
        except SigningError as error:
            sys.exit(f"codesign.py: {error}")
        print(f"codesign.py: signing with {signing.pfx}" if signing else "codesign.py: unsigned")
    elif len(sys.argv) == 3 and sys.argv[1] in ("sign", "finalize"):
        try:
            signing = from_environment()
            if signing is None:
                raise SigningError(f"{PFX_VARIABLE} and {PASSWORD_FILE_VARIABLE} are not set")
            signing.sign_in_place(sys.argv[2], working_copy=sys.argv[1] == "finalize")
        except (SigningError, OSError) as error:
            sys.exit(f"codesign.py: {error}")
    else:
        sys.exit(__doc__.split("\n\n")[-1])


if __name__ == "__main__":
    main()
