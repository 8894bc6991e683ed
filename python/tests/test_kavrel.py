"""The kavrel module as a Python program uses it, on the project's demo photos: the cleaned
bytes must be exactly what the kavrel command writes, the pictures decode to the same
pixels, and files that cannot be cleaned raise with their report.

Run by ctest with KAVREL_LIBRARY (the built libkavrel.so.1), KAVREL_PROGRAM (kavrel) and
KAVREL_GEN (kavrel_gen) set, and this folder's parent on PYTHONPATH."""

import errno
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import unittest

import kavrel

KAVREL = os.environ.get("KAVREL_PROGRAM", "kavrel")
photos = None


def setUpModule():
    global photos
    photos = tempfile.mkdtemp(prefix="kavrel-python-")
    subprocess.run([os.environ.get("KAVREL_GEN", "kavrel_gen"), "demo", photos], check=True,
                   stdout=subprocess.DEVNULL)


def tearDownModule():
    shutil.rmtree(photos)


def photo(name):
    with open(os.path.join(photos, name), "rb") as source:
        return source.read()


def read(path):
    with open(path, "rb") as source:
        return source.read()


def kavrel_command(name, *options):
    """What the kavrel command writes for the demo photo `name`."""
    return subprocess.run([KAVREL, *options, "-o", "-", os.path.join(photos, name)],
                          check=True, stdout=subprocess.PIPE).stdout


def pixels(data):
    if shutil.which("djpeg") is None:
        raise unittest.SkipTest("no djpeg")
    return subprocess.run(["djpeg", "-ppm"], input=data, check=True,
                          stdout=subprocess.PIPE).stdout


class CleanTest(unittest.TestCase):
    def test_default_policy_cleans_as_the_command_does(self):
        data = photo("beach_sunset.jpg")
        cleaned = kavrel.clean(data)
        self.assertEqual(cleaned, kavrel_command("beach_sunset.jpg"))
        self.assertLess(len(cleaned), len(data))
        self.assertIn(b"Orrin Optical", data)  # the camera's make
        self.assertNotIn(b"Orrin Optical", cleaned)
        self.assertNotIn(b"http://ns.adobe.com/xap/1.0/", cleaned)
        self.assertIn(b"ICC_PROFILE", cleaned)
        self.assertEqual(pixels(cleaned), pixels(data))

    def test_keep_and_drop_take_texts_and_lists(self):
        data = photo("birthday_cake.jpg")
        cases = [
            ({"keep": "exif"}, ["--keep=exif"]),
            ({"keep": ["exif", "xmp"]}, ["--keep=exif,xmp"]),
            ({"drop": "all"}, ["--drop=all"]),
            ({"drop": ("icc", "orientation")}, ["--drop=icc,orientation"]),
            ({"keep": "all", "drop": "trailer"}, ["--keep=all", "--drop=trailer"]),
            ({"designed": True}, ["--designed"]),
        ]
        for arguments, options in cases:
            with self.subTest(arguments):
                self.assertEqual(kavrel.clean(data, **arguments),
                                 kavrel_command("birthday_cake.jpg", *options))
        self.assertNotEqual(kavrel.clean(data, keep="exif"), kavrel.clean(data))

    def test_an_unknown_kind_is_a_value_error(self):
        # A NUL would end the list for the library: an error, never a shorter list.
        for arguments in ({"keep": "gps"}, {"drop": ["exif", "location"]}, {"keep": "exif,"},
                          {"keep": "all", "drop": "xmp\x00,exif"},
                          {"drop": ["icc\x00", "orientation"]}, {"keep": "exif\x00,bogus"}):
            with self.subTest(arguments), self.assertRaises(ValueError):
                kavrel.clean(photo("beach_sunset.jpg"), **arguments)

    def test_files_that_cannot_be_cleaned_raise_with_their_report(self):
        cases = [
            ("notes.txt", kavrel.NotJpegError, "not-jpeg", {}),
            ("holiday_broken.jpg", kavrel.DamagedError, "damaged", {}),
            ("phone_snapshot.jpg", kavrel.NotCleanableError, "not-cleanable", {"designed": True}),
        ]
        for name, error, outcome, arguments in cases:
            with self.subTest(name), self.assertRaises(error) as raised:
                kavrel.clean(photo(name), **arguments)
            self.assertIsInstance(raised.exception, kavrel.KavrelError)
            self.assertEqual(raised.exception.report["outcome"], outcome)
            self.assertTrue(raised.exception.problem)
            self.assertTrue(str(raised.exception))
        with self.assertRaises(kavrel.DamagedError) as raised:
            kavrel.clean(photo("holiday_broken.jpg"))
        self.assertIn("runs past the end of the file", str(raised.exception))

    def test_an_orientation_between_scans_is_not_made_to_turn_the_picture(self):
        # Viewers read the markers up to the first scan. A progressive photo with an Exif
        # orientation between its scans shows upright; cleaned, it must too.
        if shutil.which("cjpeg") is None:
            raise unittest.SkipTest("no cjpeg")
        progressive = subprocess.run(["cjpeg", "-progressive"],
                                     input=pixels(photo("beach_sunset.jpg")), check=True,
                                     stdout=subprocess.PIPE).stdout
        tiff = (b"II*\x00\x08\x00\x00\x00" + b"\x01\x00"
                + b"\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00" + b"\x00" * 4)
        payload = b"Exif\x00\x00" + tiff
        exif = b"\xff\xe1" + (len(payload) + 2).to_bytes(2, "big") + payload
        second_scan = progressive.index(b"\xff\xda", progressive.index(b"\xff\xda") + 2)
        between = progressive[:second_scan] + exif + progressive[second_scan:]
        before = between[:progressive.index(b"\xff\xda")] + exif + \
            between[progressive.index(b"\xff\xda"):]
        self.assertEqual(kavrel.plan(between)["orientation"], 0)
        cleaned = kavrel.clean(between)
        self.assertNotIn(b"Exif\x00\x00", cleaned)
        self.assertEqual(pixels(cleaned), pixels(between))
        # Before the first scan it is the photo's orientation, and stays.
        self.assertEqual(kavrel.plan(before)["orientation"], 6)
        self.assertIn(b"Exif\x00\x00", kavrel.clean(before))
        path = os.path.join(photos, "between_scans.jpg")
        with open(path, "wb") as file:
            file.write(between)
        try:
            self.assertEqual(cleaned, kavrel_command("between_scans.jpg"))
        finally:
            os.unlink(path)

    def test_only_bytes_are_taken(self):
        with self.assertRaises(TypeError):
            kavrel.clean("not bytes")
        self.assertEqual(kavrel.clean(bytearray(photo("city_lights.jpg"))),
                         photo("city_lights.jpg"))

    def test_the_report_is_what_the_dry_run_lists(self):
        data = photo("beach_sunset.jpg")
        report = kavrel.plan(data)
        self.assertEqual(report["outcome"], "cleaned")
        self.assertEqual(report["bytes_before"], len(data))
        self.assertEqual(report["bytes_after"], len(kavrel.clean(data)))
        listing = subprocess.run([KAVREL, "-n", os.path.join(photos, "beach_sunset.jpg")],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
        lines = [f"  {s['name']} {s['length']} B: {'kept' if s['kept'] else 'removed'}"
                 for s in report["segments"]]
        lines += [f"  {w['name']} {w['length']} B: written"
                  + (f" ({w['note']})" if w["note"] else "") for w in report["written"]]
        self.assertEqual(listing.splitlines()[1:-1], lines)
        offsets = [s["offset"] for s in report["segments"]]
        self.assertEqual(offsets, sorted(offsets))
        self.assertEqual(sum(s["length"] for s in report["segments"]), len(data))
        kinds = {s["kind"] for s in report["segments"] if not s["kept"]}
        self.assertTrue({"exif", "xmp", "comment"} <= kinds, kinds)
        _, cleaning_report = kavrel.clean_with_report(data)
        self.assertEqual(cleaning_report, report)

    def test_many_threads_clean_at_once(self):
        names = ["beach_sunset.jpg", "birthday_cake.jpg", "garden_party.jpg", "phone_snapshot.jpg"]
        expected = {name: kavrel.clean(photo(name)) for name in names}
        wrong = []

        def work(offset):
            for round_ in range(25):
                name = names[(offset + round_) % len(names)]
                if kavrel.clean(photo(name)) != expected[name]:
                    wrong.append(name)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(wrong, [])

    def test_version_is_the_commands(self):
        command = subprocess.run([KAVREL, "--version"], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout.split()[1]
        self.assertEqual(kavrel.version(), command)


class CleanFileTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kavrel-python-file-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def copy(self, name):
        path = os.path.join(self.folder, name)
        shutil.copyfile(os.path.join(photos, name), path)
        return path

    def test_in_place_the_file_is_replaced_keeping_its_mode_and_times(self):
        path = self.copy("beach_sunset.jpg")
        os.chmod(path, 0o640)
        os.utime(path, ns=(1_600_000_000_123_456_789, 1_500_000_000_987_654_321))
        report = kavrel.clean_file(path)
        self.assertEqual(report["outcome"], "cleaned")
        self.assertEqual(read(path), kavrel_command("beach_sunset.jpg"))
        status = os.stat(path)
        self.assertEqual(stat.S_IMODE(status.st_mode), 0o640)
        self.assertEqual(status.st_mtime_ns, 1_500_000_000_987_654_321)
        self.assertEqual(os.listdir(self.folder), ["beach_sunset.jpg"])

    def test_to_an_output_the_file_stays(self):
        path = self.copy("garden_party.jpg")
        output = os.path.join(self.folder, "out.jpg")
        kavrel.clean_file(path, output, keep="exif")
        self.assertEqual(photo("garden_party.jpg"), read(path))
        self.assertEqual(read(output),
                         kavrel_command("garden_party.jpg", "--keep=exif"))

    def test_a_link_stays_a_link(self):
        path = self.copy("beach_sunset.jpg")
        link = os.path.join(self.folder, "link.jpg")
        os.symlink("beach_sunset.jpg", link)
        kavrel.clean_file(link)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(read(path), kavrel_command("beach_sunset.jpg"))

    def test_a_file_that_cannot_be_cleaned_is_left_as_it_was(self):
        for name, error in (("holiday_broken.jpg", kavrel.DamagedError),
                            ("notes.txt", kavrel.NotJpegError)):
            with self.subTest(name):
                path = self.copy(name)
                with self.assertRaises(error):
                    kavrel.clean_file(path)
                self.assertEqual(read(path), photo(name))
        self.assertEqual(sorted(os.listdir(self.folder)), ["holiday_broken.jpg", "notes.txt"])

    def test_an_already_clean_file_is_not_rewritten(self):
        path = self.copy("city_lights.jpg")
        before = os.stat(path)
        report = kavrel.clean_file(path)
        self.assertEqual(report["outcome"], "already-clean")
        self.assertEqual(os.stat(path).st_ino, before.st_ino)
        self.assertEqual(os.listdir(self.folder), ["city_lights.jpg"])

    def test_plan_file_reads_only(self):
        path = self.copy("birthday_cake.jpg")
        report = kavrel.plan_file(path)
        self.assertEqual(report, kavrel.plan(photo("birthday_cake.jpg")))
        self.assertEqual(read(path), photo("birthday_cake.jpg"))

    def test_a_photo_saved_under_the_name_during_the_clean_stays(self):
        # Another program saves a new photo under the name (a new file renamed over it) or
        # writes into the file while the copy is made: the copy must not take the name.
        def save_new_file(path):
            new = os.path.join(self.folder, "editor.tmp")
            shutil.copyfile(os.path.join(photos, "city_lights.jpg"), new)
            os.replace(new, path)

        def append(path):
            with open(path, "ab") as file:
                file.write(b"more")

        for change in (save_new_file, append):
            with self.subTest(change.__name__):
                path = self.copy("beach_sunset.jpg")
                expected_after = None
                give = kavrel._give_attributes

                def changing(source, copy, status, path=path, change=change):
                    change(path)
                    give(source, copy, status)

                kavrel._give_attributes = changing
                try:
                    with self.assertRaises(kavrel.LeftAloneError) as raised:
                        kavrel.clean_file(path)
                    expected_after = read(path)
                finally:
                    kavrel._give_attributes = give
                self.assertIn("changed while it was cleaned", str(raised.exception))
                if change is save_new_file:
                    self.assertEqual(expected_after, photo("city_lights.jpg"))
                else:
                    self.assertEqual(expected_after, photo("beach_sunset.jpg") + b"more")
                self.assertEqual(os.listdir(self.folder), ["beach_sunset.jpg"])
                os.unlink(path)

    def test_a_file_with_other_hard_links_is_left_alone_unless_asked(self):
        path = self.copy("beach_sunset.jpg")
        other = os.path.join(self.folder, "other.jpg")
        os.link(path, other)
        with self.assertRaises(kavrel.LeftAloneError) as raised:
            kavrel.clean_file(path)
        self.assertEqual(raised.exception.report["outcome"], "hard-linked")
        self.assertIn("1 other hard link", str(raised.exception))
        self.assertEqual(os.stat(path).st_nlink, 2)
        self.assertEqual(read(path), photo("beach_sunset.jpg"))
        report = kavrel.clean_file(path, break_hardlinks=True)
        self.assertEqual(report["outcome"], "cleaned")
        self.assertEqual(read(path), kavrel_command("beach_sunset.jpg"))
        self.assertEqual(read(other), photo("beach_sunset.jpg"))

    def test_an_output_replaces_only_an_earlier_output_of_the_same_file(self):
        path = self.copy("garden_party.jpg")
        second = self.copy("beach_sunset.jpg")
        precious = os.path.join(self.folder, "precious.jpg")
        with open(precious, "wb") as file:
            file.write(b"precious")
        for output in (precious, path):
            with self.subTest(output), self.assertRaises(kavrel.LeftAloneError) as raised:
                kavrel.clean_file(path, output)
            self.assertIn("kavrel did not make from this file", str(raised.exception))
        self.assertEqual(read(precious), b"precious")
        self.assertEqual(read(path), photo("garden_party.jpg"))
        output = os.path.join(self.folder, "out.jpg")
        try:
            kavrel.clean_file(path, output, keep="exif")
            os.getxattr(output, "user.kavrel.output-of")
        except OSError as error:
            if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
                self.skipTest("no extended attributes on this file system")
            raise
        kavrel.clean_file(path, output)  # its own earlier output: replaced
        self.assertEqual(read(output), kavrel_command("garden_party.jpg"))
        with self.assertRaises(kavrel.LeftAloneError):
            kavrel.clean_file(second, output)  # another photo's output: kept
        self.assertEqual(read(output), kavrel_command("garden_party.jpg"))
        with self.assertRaises(IsADirectoryError):
            kavrel.clean_file(path, self.folder)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["beach_sunset.jpg", "garden_party.jpg", "out.jpg", "precious.jpg"])
        self.assertFalse([name for name in os.listdir(os.path.dirname(self.folder))
                          if name.startswith(".kavrel-")])

    def test_owner_group_and_extended_attributes_are_kept(self):
        path = self.copy("beach_sunset.jpg")
        try:
            os.setxattr(path, "user.tag", b"hello")
        except OSError as error:
            if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
                self.skipTest("no user extended attributes on this file system")
            raise
        owner = (65534, 65534) if os.geteuid() == 0 else (os.geteuid(), os.getegid())
        os.chown(path, *owner)
        os.chmod(path, 0o640)
        self.assertEqual(kavrel.clean_file(path)["outcome"], "cleaned")
        status = os.stat(path)
        self.assertEqual((status.st_uid, status.st_gid), owner)
        self.assertEqual(stat.S_IMODE(status.st_mode), 0o640)
        self.assertEqual(os.getxattr(path, "user.tag"), b"hello")
        self.assertEqual(read(path), kavrel_command("beach_sunset.jpg"))

    def test_what_is_no_regular_file_is_refused_at_once(self):
        fifo = os.path.join(self.folder, "fifo.jpg")
        os.mkfifo(fifo)
        signal.signal(signal.SIGALRM, lambda *_: self.fail("blocked on a FIFO"))
        signal.alarm(20)
        try:
            for function in (kavrel.plan_file, kavrel.clean_file):
                with self.subTest(function.__name__), \
                        self.assertRaises(kavrel.LeftAloneError) as raised:
                    function(fifo)
                self.assertIn("not a regular file", str(raised.exception))
        finally:
            signal.alarm(0)
        self.assertEqual(os.listdir(self.folder), ["fifo.jpg"])


if __name__ == "__main__":
    unittest.main()
