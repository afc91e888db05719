"""The package CPack makes holds what a user needs, and the program in it runs
where it is unpacked (the Windows one without any DLL beside it):
    python3 test_package.py --cpack cpack --config build/CPackConfig.cmake
        --platform posix|win32 --version 1.0.0 [--emulator "wine-run"]
"""
import argparse
import glob
import os
import shlex
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

PROGRAM = {"posix": "bin/vantor", "win32": "vantor.exe"}
CONTENTS = {
    "posix": ["bin/vantor", "share/doc/vantor/README.md", "share/man/man1/vantor.1"],
    "win32": ["README.md", "vantor.exe"],
}


class Config:
    cpack = config = platform = version = None
    emulator = []


def unpack(archive, into):
    """Unpacks the archive and returns its file names, below its top folder."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(into)
            names = [n for n in z.namelist() if not n.endswith("/")]
    else:
        with tarfile.open(archive) as t:
            t.extractall(into)
            names = [m.name for m in t.getmembers() if m.isfile()]
    tops = {n.split("/", 1)[0] for n in names}
    assert len(tops) == 1, tops
    return tops.pop(), sorted(n.split("/", 1)[1] for n in names)


class Package(unittest.TestCase):
    def test_package_holds_the_program_and_its_documents(self):
        with tempfile.TemporaryDirectory(prefix="vantor-package-") as work:
            subprocess.run([Config.cpack, "--config", Config.config, "-B", work],
                           check=True, capture_output=True)
            [archive] = glob.glob(os.path.join(work, "vantor-*.*"))
            top, names = unpack(archive, os.path.join(work, "unpacked"))
            self.assertEqual(names, CONTENTS[Config.platform])

            root = os.path.join(work, "unpacked", top)
            program = os.path.join(root, PROGRAM[Config.platform])
            done = subprocess.run(Config.emulator + [program, "--version"], cwd=work,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            eol = "\r\n" if Config.platform == "win32" else "\n"
            self.assertEqual((done.returncode, done.stdout, done.stderr),
                             (0, f"vantor {Config.version}{eol}".encode(), b""))
            if Config.platform == "posix":
                with open(os.path.join(root, "share/man/man1/vantor.1")) as f:
                    self.assertIn(f'"vantor {Config.version}"', f.readline())


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--config", "--version"):
        parser.add_argument(option, required=True)
    parser.add_argument("--platform", choices=["posix", "win32"], default="posix")
    parser.add_argument("--emulator", default="", help="command prefix that runs the packaged program")
    args, rest = parser.parse_known_args()
    Config.cpack, Config.config, Config.version = args.cpack, args.config, args.version
    Config.platform, Config.emulator = args.platform, shlex.split(args.emulator)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
