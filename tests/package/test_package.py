"""The packages CPack makes hold what a user needs, and the program in each
runs where it is unpacked (the Windows one without any DLL beside it). On
Linux that is a .tar.gz and a Debian package, which is looked into and
unpacked with dpkg-deb, never installed here:
    python3 test_package.py --cpack cpack --config build/CPackConfig.cmake
        --platform linux|posix|win32 --version 1.0.0 [--emulator "wine-run"]
Each package is checked against the processor its program is built for, as
the program's ELF header names it, so a cross build's packages are checked
the same way under its emulator.
"""
import argparse
import glob
import gzip
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

PROGRAM = {"posix": "bin/vantor", "win32": "vantor.exe"}
# Below the archive's top folder, and below /usr in the Debian package.
CONTENTS = {
    "posix": ["bin/vantor", "share/doc/vantor/README.md", "share/doc/vantor/changelog.gz",
              "share/doc/vantor/copyright", "share/man/man1/vantor.1.gz"],
    "win32": ["LICENSE.txt", "README.md", "vantor.exe"],
}
LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")

# An ELF file's machine and class (32 or 64 bits): the processor's name as
# the archive's name carries it, and Debian's name for it.
ELF_TARGETS = {
    (62, 64): ("x86_64", "amd64"),
    (183, 64): ("aarch64", "arm64"),
    (22, 64): ("s390x", "s390x"),
}


# The Debian package of each library the Linux program may link.
LIBRARY_PACKAGES = [
    (r"libc\.so\.6|libm\.so\.6|ld-linux.*\.so\.\d|ld64\.so\.\d", "libc6"),
    (r"libstdc\+\+\.so\.6", "libstdc++6"),
    (r"libgcc_s\.so\.1", "libgcc-s1"),
    (r"libz\.so\.1", "zlib1g"),
    (r"lib(asan|ubsan)\.so\.(\d+)", r"lib\1\2"),  # of the sanitizer build
]
# What the Windows program may import: the system's own DLLs (those it uses
# today; another of the system's may join them).
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll"}


def elf_needed(path):
    """The libraries the ELF program at path names as needed (readelf reads
    any processor's)."""
    dynamic = subprocess.run(["readelf", "--dynamic", "--wide", path], check=True, capture_output=True,
                             text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def package_of_library(name):
    for pattern, package in LIBRARY_PACKAGES:
        found = re.fullmatch(pattern, name)
        if found:
            return found.expand(package)
    raise AssertionError(f"no Debian package known for {name}: add it to LIBRARY_PACKAGES")


def pe_imports(path):
    """The DLLs the PE program at path imports, directly or delay-loaded."""
    with open(path, "rb") as f:
        image = f.read()
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    assert image[pe:pe + 4] == b"PE\0\0", f"{path} is no PE file"
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    (magic,) = struct.unpack_from("<H", image, optional)
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    table = optional + optional_size
    places = [struct.unpack_from("<8xIIII", image, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in places:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise AssertionError(f"address {rva:#x} lies in no section of {path}")

    def name_at(rva):
        start = offset(rva)
        return image[start:image.index(b"\0", start)].decode("ascii")

    dlls = []
    # The import table (entry 1: 20-byte entries, the name at 12) and the
    # delay-load table (entry 13: 32-byte entries, the name at 4), each
    # ending in an entry of zeros.
    for entry, size, name_field in ((1, 20, 12), (13, 32, 4)):
        rva, _ = struct.unpack_from("<II", image, directories + 8 * entry)
        if rva == 0:
            continue
        at = offset(rva)
        while image[at:at + size] != bytes(size):
            (name,) = struct.unpack_from("<I", image, at + name_field)
            dlls.append(name_at(name))
            at += size
    return dlls


def elf_target(path):
    """(processor, Debian architecture) of the ELF program at path."""
    with open(path, "rb") as f:
        header = f.read(20)
    assert header[:4] == b"\x7fELF", f"{path} is no ELF file"
    bits = {1: 32, 2: 64}[header[4]]
    order = {1: "<", 2: ">"}[header[5]]  # the byte order of the fields that follow
    (machine,) = struct.unpack_from(order + "H", header, 18)
    assert (machine, bits) in ELF_TARGETS, f"no Debian architecture known for ELF machine {machine}, {bits}-bit"
    return ELF_TARGETS[(machine, bits)]


class Config:
    cpack = config = platform = version = None
    emulator = []

    @classmethod
    def family(cls):
        """win32, or posix for Linux and the other POSIX systems."""
        return "win32" if cls.platform == "win32" else "posix"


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


def licence_terms(text):
    """The words of the MIT licence's terms, from its grant of permission on."""
    return text[text.index("Permission is hereby granted"):].split()


def debian_licence(copyright_text):
    """The terms of the stand-alone licence paragraph of a machine-readable
    Debian copyright file that the files paragraph names, and that name."""
    paragraphs = copyright_text.split("\n\n")
    files = next(p for p in paragraphs if p.startswith("Files: *"))
    name = re.search(r"^License: (\S+)$", files, re.M).group(1)
    [terms] = [p for p in paragraphs if p.startswith(f"License: {name}\n")]
    lines = [line[1:] for line in terms.splitlines()[1:]]
    return name, " ".join("" if line == "." else line for line in lines).split()


def dpkg_deb(*args):
    return subprocess.run(["dpkg-deb", *args], check=True, capture_output=True, text=True).stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vantor-package-")
        subprocess.run([Config.cpack, "--config", Config.config, "-B", cls.work],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def made(self, pattern):
        [package] = glob.glob(os.path.join(self.work, pattern))
        return package

    def check_runs(self, program):
        done = subprocess.run(Config.emulator + [program, "--version"], cwd=self.work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        eol = "\r\n" if Config.family() == "win32" else "\n"
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, f"vantor {Config.version}{eol}".encode(), b""))

    def help_pointer(self, program, cwd=None, command=None):
        """The last line of the program's --help: where to read more."""
        done = subprocess.run(command or Config.emulator + [program, "--help"], cwd=cwd or self.work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        return done.stdout.decode().splitlines()[-1]

    def check_help_pointer(self, root):
        """The help names the manual page by its path where it lies below
        root, a prefix that man does not search, and the command works; on
        Windows it names the README beside the program."""
        if Config.family() == "win32":
            self.assertEqual(self.help_pointer(os.path.join(root, PROGRAM["win32"])),
                             "See README.md beside vantor.exe for more.")
            return
        page = os.path.join(root, "share/man/man1/vantor.1.gz")
        self.assertEqual(self.help_pointer(os.path.join(root, PROGRAM["posix"])),
                         f"See man -l {shlex.quote(page)} for more.")
        if not shutil.which("man"):
            self.skipTest("man is not installed")
        done = subprocess.run(["man", "-l", page], env={**os.environ, "MANPAGER": "cat", "MANWIDTH": "80"},
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("vantor --help | --version", done.stdout)

    def check_documents(self, root):
        """The manual page and changelog are gzipped without a time stamp and
        name this version."""
        for name in ("share/man/man1/vantor.1.gz", "share/doc/vantor/changelog.gz"):
            with open(os.path.join(root, name), "rb") as f:
                self.assertEqual(f.read(8)[4:], b"\0\0\0\0", f"{name} has a time stamp")
        with gzip.open(os.path.join(root, "share/man/man1/vantor.1.gz"), "rt") as f:
            self.assertIn(f'"vantor {Config.version}"', f.readline())
        with gzip.open(os.path.join(root, "share/doc/vantor/changelog.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith(f"vantor ({Config.version}) "),
                            "the changelog has no entry for this version")

    def check_licence(self, root):
        """The MIT licence goes with the program: LICENSE itself in the zip, the
        Debian copyright file holding its terms elsewhere."""
        with open(LICENSE) as f:
            licence = f.read()
        if Config.family() == "win32":
            with open(os.path.join(root, "LICENSE.txt")) as f:
                self.assertEqual(f.read(), licence)
            return
        with open(os.path.join(root, "share/doc/vantor/copyright")) as f:
            name, terms = debian_licence(f.read())
        self.assertEqual(name, "Expat")  # Debian's name for the MIT licence
        self.assertEqual(terms, licence_terms(licence))

    def test_archive_holds_the_program_its_documents_and_its_licence(self):
        family = Config.family()
        archive = self.made("vantor-*.zip" if family == "win32" else "vantor-*.tar.gz")
        top, names = unpack(archive, os.path.join(self.work, "unpacked"))
        self.assertEqual(names, CONTENTS[family])

        root = os.path.join(self.work, "unpacked", top)
        program = os.path.join(root, PROGRAM[family])
        if Config.platform == "linux":
            processor, _ = elf_target(program)
            self.assertEqual(os.path.basename(archive), f"vantor-{Config.version}-Linux-{processor}.tar.gz")
        self.check_runs(program)
        self.check_licence(root)
        if family == "posix":
            self.check_documents(root)
        else:
            # Under Wine a DLL might be found that a bare Windows lacks.
            imports = pe_imports(program)
            self.assertIn("kernel32.dll", {dll.lower() for dll in imports})
            self.assertLessEqual({dll.lower() for dll in imports}, SYSTEM_DLLS, "the program needs DLLs beside it")
        self.check_help_pointer(root)

    def debian_package(self):
        if Config.platform != "linux":
            self.skipTest("the Debian package is made by the Linux build")
        return self.made(f"vantor_{Config.version}_*.deb")

    def test_debian_package_installs_the_program_its_documents_and_its_licence_in_usr(self):
        deb = self.debian_package()
        root = os.path.join(self.work, "deb")
        dpkg_deb("--extract", deb, root)
        # Named and labelled for the processor the program is built for.
        _, arch = elf_target(os.path.join(root, "usr", PROGRAM["posix"]))
        self.assertEqual(os.path.basename(deb), f"vantor_{Config.version}_{arch}.deb")
        fields = dict(line.split(": ", 1) for line in
                      dpkg_deb("--field", deb, "Package", "Version", "Architecture").splitlines())
        self.assertEqual(fields, {"Package": "vantor", "Version": Config.version, "Architecture": arch})
        # Every library the binary links (worked out from it, or in a cross
        # build the fixed list for its target).
        depends = {d.split()[0] for d in dpkg_deb("--field", deb, "Depends").split(",")}
        needed = elf_needed(os.path.join(root, "usr", PROGRAM["posix"]))
        self.assertLessEqual({"libc6", "zlib1g"}, depends)
        self.assertLessEqual({package_of_library(name) for name in needed}, depends, needed)

        # mode, owner, size, date, time, name
        entries = [line.split(None, 5) for line in dpkg_deb("--contents", deb).splitlines()]
        files = {e[5]: (e[0], e[1]) for e in entries if not e[0].startswith("d")}
        self.assertEqual(sorted(files), ["./usr/" + n for n in CONTENTS["posix"]])
        for name, (mode, owner) in files.items():
            self.assertEqual((mode, owner), ("-rwxr-xr-x" if "/bin/" in name else "-rw-r--r--", "root/root"), name)

        self.check_runs(os.path.join(root, "usr", PROGRAM["posix"]))
        self.check_documents(os.path.join(root, "usr"))
        self.check_licence(os.path.join(root, "usr"))

    def test_installed_where_man_searches_the_help_says_man_vantor(self):
        # The Debian package's tree in place of /usr/local, for this run
        # alone: a mount namespace of its own.
        deb = self.debian_package()
        if Config.emulator:
            self.skipTest("the emulator is the program that the system sees running")
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare for a mount namespace")
        root = os.path.join(self.work, "deb-local")
        dpkg_deb("--extract", deb, root)
        def in_place(command):
            return ["unshare", "--mount", "sh", "-c", 'mount --bind "$1" /usr/local && shift && exec "$@"', "-",
                    os.path.join(root, "usr"), *command]
        bound = subprocess.run(in_place(["true"]), stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if bound.returncode != 0:
            self.skipTest("cannot bind a folder over /usr/local here: " + bound.stderr)
        self.assertEqual(self.help_pointer(None, command=in_place(["/usr/local/bin/vantor", "--help"])),
                         "See man vantor for more.")
        if shutil.which("man"):
            done = subprocess.run(in_place(["man", "vantor"]),
                                  env={**os.environ, "MANPAGER": "cat", "MANWIDTH": "80",
                                       "PATH": "/usr/local/bin:" + os.environ.get("PATH", "")},
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("vantor --help | --version", done.stdout)

    def test_installed_into_a_home_prefix_the_help_names_the_page_by_its_path(self):
        if Config.family() == "win32":
            self.skipTest("the Windows build is installed from its zip")
        prefix = os.path.join(self.work, "home", ".local")
        subprocess.run(["cmake", "--install", os.path.dirname(Config.config), "--prefix", prefix],
                       check=True, capture_output=True)
        self.check_help_pointer(prefix)

    def test_debian_package_passes_lintian(self):
        deb = self.debian_package()
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        done = subprocess.run(["lintian", "--fail-on", "error,warning", deb],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        self.assertEqual((done.returncode, done.stdout), (0, ""), done.stderr)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--config", "--version"):
        parser.add_argument(option, required=True)
    parser.add_argument("--platform", choices=["linux", "posix", "win32"], default="linux")
    parser.add_argument("--emulator", default="", help="command prefix that runs the packaged program")
    args, rest = parser.parse_known_args()
    Config.cpack, Config.config, Config.version = args.cpack, args.config, args.version
    Config.platform, Config.emulator = args.platform, shlex.split(args.emulator)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
