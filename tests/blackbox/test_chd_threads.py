"""A CHD's hunks decoded on worker threads: none started where the program
may run on one core (taskset), one per core otherwise, at most 16 and no
more than the image has hunks, with the same outputs and the same failure
either way; plain inputs and raw images start none; hunks of a megabyte stay
within bounded memory. The threads are seen through the library of system
faults, which notes each one the program starts."""
import os
import shutil
import signal
import subprocess
import time
import unittest

import cdimage as cd
import chdimage as chi
import seqdata as sd
import test_chd as tc
from harness import Config, ProgramTest, main, system_faults

MAX_WORKERS = 16
BIG_HUNK = 428 * tc.FRAME  # the most frames under a megabyte


def sanitized(program):
    """Whether the program carries a sanitizer's runtime, whose shadow memory
    counts in its peak."""
    with open(program, "rb") as f:
        binary = f.read()
    return any(runtime in binary for runtime in (b"libasan.so", b"libtsan.so", b"__asan_init", b"__tsan_init"))


def usable_cpus():
    return sorted(os.sched_getaffinity(0))


@unittest.skipUnless(shutil.which("chdman"), "chdman is not installed (apt-get install mame-tools)")
@unittest.skipUnless(shutil.which("taskset") and hasattr(os, "sched_getaffinity"), "needs taskset (util-linux)")
class ChdWorkers(ProgramTest):
    @classmethod
    def setUpClass(cls):
        tc.Fixtures.make()

    @classmethod
    def tearDownClass(cls):
        tc.Fixtures.clean()

    def setUp(self):
        super().setUp()
        if Config.platform != "linux":
            self.skipTest("cores narrowed by taskset, threads seen through a preloaded library: Linux")

    def take(self, path, name):
        with open(path, "rb") as f:
            return self.put(name, f.read())

    def convert(self, name, cpus=None, env=None):
        """Converts name on those cpus (all the tests may use by default):
        its status, error lines, outputs in order and the threads it started."""
        seen = self.path("threads.seen")
        if os.path.exists(seen):
            os.remove(seen)
        folder = self.mkdir(f"out{len(os.listdir(self.dir))}")
        env = {**system_faults(), "VANTOR_THREADS_SEEN": seen, **(env or {})}
        prefix = ["taskset", "-c", ",".join(map(str, cpus))] if cpus else []
        done = subprocess.run(prefix + Config.program + [name, folder + "/"], cwd=self.dir,
                              env=self._environment(env), stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        outputs = [self.read(f"{folder}/{f}") for f in self.files(folder)]
        threads = 0
        if os.path.exists(seen):
            with open(seen) as f:
                threads = len(f.read().splitlines())
        return done.returncode, done.stderr, outputs, threads

    def test_one_core_starts_no_thread_and_more_cores_give_the_same_outputs(self):
        cpus = usable_cpus()
        cases = [("mode2", ()), ("mixed", ()), ("two tracks", ("-c", "cdzl")), ("mode1", ("-c", "none")),
                 ("mode2", ("-hs", str(40 * tc.FRAME)))]  # 12 hunks
        for image, options in cases:
            with self.subTest(image=image, options=options):
                chd, extracted = tc.Fixtures.chd(image, *options)
                self.take(chd, "disc.chd")
                with open(chd, "rb") as f:
                    header = f.read(64)
                hunks = -(-int.from_bytes(header[32:40], "big") // int.from_bytes(header[56:60], "big"))
                status, errors, alone, threads = self.convert("disc.chd", cpus[:1])
                self.assertEqual((status, errors, threads), (0, b"", 0))
                self.assertGreater(len(alone), 3)
                for some in (cpus[:2], cpus[:4], cpus):
                    if len(some) < 2:
                        continue
                    status, errors, outputs, threads = self.convert("disc.chd", some)
                    self.assertEqual((status, errors), (0, b""))
                    self.assertEqual(threads, min(len(some), MAX_WORKERS, hunks))
                    self.assertEqual(outputs, alone)
                # A raw image and a plain input start no thread, whatever the cores.
                self.take(extracted, "disc.bin")
                self.put("plain.seq", tc.TUNE)
                for name in ("disc.bin", "plain.seq"):
                    status, errors, _, threads = self.convert(name)
                    self.assertEqual((status, errors, threads), (0, b"", 0), name)

    def test_a_system_that_gives_fewer_threads_gives_the_same_outputs(self):
        # Under a limit on processes the workers there are decode, or none
        # and the main thread does.
        chd, _ = tc.Fixtures.chd("mode2")
        self.take(chd, "disc.chd")
        expected = self.convert("disc.chd", usable_cpus()[:1])[2]
        for allowed in (-1, 1, 3):
            with self.subTest(threads=max(allowed, 0)):
                status, errors, outputs, threads = self.convert("disc.chd", env={"VANTOR_THREADS_FAIL": str(allowed)})
                self.assertEqual((status, errors, outputs), (0, b"", expected))
                self.assertEqual(threads, min(max(allowed, 0), len(usable_cpus())))

    def test_a_damaged_hunk_fails_alike_on_one_core_and_on_many(self):
        chd, _ = tc.Fixtures.chd("mode2")
        with open(chd, "rb") as f:
            image = bytearray(f.read())
        map_at = int.from_bytes(image[40:48], "big")
        first_hunk = int.from_bytes(image[map_at + 4:map_at + 10], "big")
        cpus = usable_cpus()
        # Damage at a quarter, half and three quarters of the hunks' bytes:
        # the hunks after it are decoded already by the time it is reached.
        for where in (1, 2, 3):
            with self.subTest(quarter=where):
                damaged = bytearray(image)
                damaged[first_hunk + (map_at - first_hunk) * where // 4] ^= 0x55
                self.put("damaged.chd", bytes(damaged))
                status, errors, alone, threads = self.convert("damaged.chd", cpus[:1])
                self.assertEqual((status, threads), (2, 0))
                self.assertRegex(errors.decode(), r"^damaged\.chd: hunk \d+ is damaged\n$")
                self.assertEqual(self.convert("damaged.chd")[:3], (status, errors, alone))

    def test_hunks_of_a_megabyte_stay_within_bounded_memory(self):
        # 6,000 sectors of data, without ECC (quick to make), in 14 hunks.
        stem = "big_hunks"
        if stem not in tc.Fixtures.made:
            data = cd.image(tc.disc_data(6000, seed=21), ("mode1",))
            tc.Fixtures.add(stem, data, [("MODE1/2352", len(data) // cd.SECTOR)])
        chd, extracted = tc.Fixtures.chd(stem, "-hs", str(BIG_HUNK))
        self.take(chd, "big.chd")
        self.take(extracted, "big.bin")
        env = self._environment()
        folder = self.mkdir("big")
        program = subprocess.Popen(Config.program + ["big.chd", folder + "/"], cwd=self.dir, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with program.stderr:
            errors = program.stderr.read()
        _, status, usage = os.wait4(program.pid, 0)
        program.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual((program.returncode, errors), (0, b""))
        if not Config.qemu and not sanitized(Config.program[-1]):
            self.assertLess(usage.ru_maxrss * 1024, 64 << 20)
        outputs = [self.read(f"{folder}/{f}") for f in self.files(folder)]
        self.assertGreater(len(outputs), 3)
        self.assertEqual(outputs, self.convert("big.bin")[2])


    def big_zero_image(self):
        """An uncompressed CHD of 400,000 MODE1 frames: a sequence in the first
        and then only hunks of zeros, which the file leaves out, so that the
        sequence's output grows for as long as the run lasts."""
        frames, hunk_frames = 400_000, 8
        hunk_bytes = hunk_frames * chi.FRAME
        hunks = frames // hunk_frames
        text = chi.track_text(1, "MODE1", frames) + b"\0"
        meta = b"CHT2" + b"\x01" + len(text).to_bytes(3, "big") + bytes(8) + text
        map_at = chi.HEADER + len(meta)
        first = -(-(map_at + 4 * hunks) // hunk_bytes)
        head = chi._header(5, (), frames * chi.FRAME, map_at, chi.HEADER, hunk_bytes)
        image = bytearray(head + meta + first.to_bytes(4, "big") + bytes(4 * (hunks - 1)))
        image += bytes(first * hunk_bytes - len(image))
        image += sd.sequence(b"").ljust(hunk_bytes, b"\0")
        self.put("big.chd", bytes(image))

    def test_a_signal_ends_a_run_with_workers_as_it_ends_one_without(self):
        # Every signal is taken by the main thread, which removes the
        # temporary: the earlier file of the output's name stays, and the
        # run ends as the signal ends it.
        self.big_zero_image()
        self.mkdir("out")
        cpus = usable_cpus()
        for sig, on in [(signal.SIGTERM, cpus), (signal.SIGINT, cpus), (signal.SIGHUP, cpus[:2]),
                        (signal.SIGTERM, cpus[:1])]:
            with self.subTest(signal=sig.name, cores=len(on)):
                self.put("out/big00.mid", b"an earlier file")
                process = subprocess.Popen(["taskset", "-c", ",".join(map(str, on))] + Config.program +
                                           ["big.chd", "out/"], cwd=self.dir, env=self._environment(),
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    threads = self.wait_until_it_has_written(process.pid, 1 << 20)
                    process.send_signal(sig)
                    stdout, stderr = process.communicate(timeout=60)
                finally:
                    process.kill()
                    process.wait()
                # At least the workers were there (a sanitizer's runtime or
                # the emulator may add a thread of its own).
                self.assertGreaterEqual(threads, 1 + (min(len(on), MAX_WORKERS) if len(on) > 1 else 0))
                self.assertEqual(process.returncode, -sig, stderr)
                self.assertEqual(stdout, self.lines("convert start big.chd"))
                self.assertEqual(self.files("out"), ["big00.mid"])
                self.assertEqual(self.read("out/big00.mid"), b"an earlier file")

    def wait_until_it_has_written(self, pid, size):
        """Waits until the process pid has written size bytes; returns its threads then."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{pid}/io") as f:
                    written = dict(line.split(": ") for line in f.read().splitlines())
                if int(written["wchar"]) > size:
                    return len(os.listdir(f"/proc/{pid}/task"))
            except (OSError, KeyError, ValueError):
                pass
            time.sleep(0.01)
        self.fail("the output was not being written")


if __name__ == "__main__":
    main()
