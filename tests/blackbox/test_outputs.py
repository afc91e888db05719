"""Black-box cases of how outputs are written: each under a temporary name
and moved onto its own only when complete, so that a link, an interruption,
a full disk or a file-size limit never destroys data or leaves a file that
looks complete but is not."""
import errno
import os
import resource
import signal
import subprocess
import time

import seqdata as sd
from harness import Config, ProgramTest, main, only_on, reason

TUNE = sd.sequence(sd.TUNE_EVENTS)
TUNE_MIDI = sd.expected_midi(sd.TUNE_EVENTS, repaired=sd.TUNE_MIDI_EVENTS)
# A sequence of 200 KiB of events with no end of track.
BIG = sd.sequence(b"\x40" * (200 * 1024))


class Links(ProgramTest):
    @only_on("posix", "makes hard and symbolic links")
    def test_an_output_name_that_is_a_link_is_replaced_never_written_through(self):
        for kind in ("hard", "symbolic"):
            for target in ("x.bin", "other.bin"):
                with self.subTest(kind=kind, target=target):
                    self.put("x.bin", TUNE + TUNE)
                    self.put("other.bin", b"keep these bytes")
                    self.mkdir("out")
                    for leftover in os.listdir(self.path("out")):
                        os.remove(self.path("out", leftover))
                    if kind == "hard":
                        os.link(self.path(target), self.path("out", "x00.mid"))
                    else:
                        os.symlink(os.path.join("..", target), self.path("out", "x00.mid"))
                    r = self.run_program("x.bin", "out/")
                    self.assertEqual(r.stdout, self.lines("convert start x.bin", "out/x00.mid", "out/x01.mid"))
                    self.assertEqual((r.status, r.stderr), (0, b""))
                    self.assertEqual(self.read("x.bin"), TUNE + TUNE)
                    self.assertEqual(self.read("other.bin"), b"keep these bytes")
                    self.assertFalse(os.path.islink(self.path("out", "x00.mid")))
                    self.assertEqual(self.files("out"), ["x00.mid", "x01.mid"])
                    self.assertEqual(self.read("out/x00.mid"), TUNE_MIDI)
                    self.assertEqual(self.read("out/x01.mid"), TUNE_MIDI)


class Names(ProgramTest):
    @only_on("posix", "a backslash is a name character on POSIX")
    def test_an_output_folder_ending_in_a_backslash_names_files_here(self):
        # The output is made beside its name, wherever the system puts it:
        # "out\\a00.mid" is a file of the current folder here.
        self.put("a.seq", TUNE)
        r = self.run_program("a.seq", "out\\")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "out\\a00.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.files(), ["a.seq", "out\\a00.mid"])
        self.assertEqual(self.read("out\\a00.mid"), TUNE_MIDI)


class Interruption(ProgramTest):
    @only_on("linux", "sends POSIX signals and reads Linux's /proc")
    def test_an_interrupted_output_leaves_the_earlier_file_of_its_name(self):
        # A signature, then gigabytes of zeros that read fast from a sparse file.
        with open(self.path("big.bin"), "wb") as f:
            f.write(sd.sequence(b""))
            f.truncate(4 << 30)
        self.mkdir("out")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.put("out/big00.mid", TUNE_MIDI)
                process = subprocess.Popen(Config.program + ["big.bin", "out/"], cwd=self.dir,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                try:
                    self.wait_until_it_has_written(process, 1 << 20)
                    process.send_signal(sig)
                    stdout, stderr = process.communicate(timeout=60)
                finally:
                    process.kill()
                    process.wait()
                self.assertEqual(process.returncode, -sig, stderr)
                self.assertEqual(stdout, self.lines("convert start big.bin"))
                self.assertEqual(self.files("out"), ["big00.mid"])
                self.assertEqual(self.read("out/big00.mid"), TUNE_MIDI)

    def wait_until_it_has_written(self, process, size):
        """Waits until the process has written size bytes, as the system counts them."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{process.pid}/io") as f:
                    written = dict(line.split(": ") for line in f.read().splitlines())
                if int(written["wchar"]) > size:
                    return
            except (OSError, KeyError, ValueError):
                pass
            time.sleep(0.01)
        self.fail("the output was not being written")


class FullDisk(ProgramTest):
    def mount_small_disk(self, name, size):
        """A file system of its own, of size bytes, at name; skips where none can be mounted."""
        self.mkdir(name)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", self.path(name)],
                                 stdin=subprocess.DEVNULL, capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small file system here: " + mounted.stderr.decode(errors="replace"))
        self.addCleanup(subprocess.run, ["umount", self.path(name)], capture_output=True)

    @only_on("linux", "mounts a small Linux tmpfs")
    def test_a_full_disk_keeps_the_complete_outputs_and_no_temporary(self):
        self.mount_small_disk("out", 64 * 1024)
        self.put("a.seq", TUNE + BIG + TUNE)
        self.put("b.seq", TUNE)
        r = self.run_program("a.seq", "b.seq", "out/")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid",
                                              "convert start b.seq", "out/b00.mid"))
        self.assertEqual(r.stderr, self.lines("out/a01.mid: " + reason("full")))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.files("out"), ["a00.mid", "b00.mid"])
        self.assertEqual(self.read("out/a00.mid"), TUNE_MIDI)

    @only_on("posix", "sets a POSIX resource limit")
    def test_a_file_size_limit_fails_the_write_and_the_run_goes_on(self):
        self.put("a.seq", TUNE + BIG + TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("out")
        self.put("out/a01.mid", TUNE_MIDI)  # from an earlier run: kept
        limit = 64 * 1024
        done = subprocess.run(Config.program + ["a.seq", "b.seq", "out/"], cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertEqual(done.stdout, self.lines("convert start a.seq", "out/a00.mid",
                                                 "convert start b.seq", "out/b00.mid"))
        self.assertEqual(done.stderr, self.lines("out/a01.mid: " + os.strerror(errno.EFBIG)))
        self.assertEqual(done.returncode, 2)
        self.assertEqual(self.files("out"), ["a00.mid", "a01.mid", "b00.mid"])
        self.assertEqual(self.read("out/a01.mid"), TUNE_MIDI)


if __name__ == "__main__":
    main()
