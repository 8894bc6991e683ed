"""Removes metadata from JPEG files without touching their image data.

A thin layer over libkavrel (libkavrel.so.1) through ctypes, so it needs no compiler: the
cleaning is the one the ``kavrel`` command does, by the same policies. Nothing is decoded or
re-encoded; the picture's bytes are copied as they are.

    import kavrel

    cleaned = kavrel.clean(data)                       # bytes in, cleaned bytes out
    cleaned = kavrel.clean(data, keep="exif")          # keep the camera data too
    cleaned = kavrel.clean(data, drop=["icc", "orientation"])
    report = kavrel.plan(data)                         # what would go, as a dict
    report = kavrel.clean_file("photo.jpg")            # in place, replaced in one step

The kinds of ``keep`` and ``drop`` are those of ``kavrel --keep/--drop``: icc, orientation,
exif, xmp, iptc, comment, trailer, thumbnail, all (a comma-separated text or a list). A
file that cannot be cleaned raises KavrelError (NotJpegError, DamagedError), which carries
the report; clean_file raises LeftAloneError where it leaves a file alone for its safety (it
changed while it was cleaned, it has other hard links, the output's name holds a file kavrel
did not make from it, it is no regular file). An empty kind list names no kind; a NUL in one
is a ValueError. The functions may be called from many threads at once; the library runs without
the interpreter lock.

Set KAVREL_LIBRARY to the path of another libkavrel.so.1 to use that one.
"""

import ctypes
import errno
import os
import stat
import tempfile

__all__ = [
    "KINDS",
    "KavrelError",
    "NotJpegError",
    "DamagedError",
    "NotCleanableError",
    "LeftAloneError",
    "clean",
    "clean_with_report",
    "plan",
    "clean_file",
    "plan_file",
    "policy",
    "version",
]

KINDS = ("icc", "orientation", "exif", "xmp", "iptc", "comment", "trailer", "thumbnail")

_DESIGNED_CUT = 0x10000

# kavrel_error
_OK = 0
_NOT_JPEG = 1
_DAMAGED = 2
_NOT_CLEANABLE = 3
_READ = 4
_NO_MEMORY = 6
_ARGUMENT = 8
_UNKNOWN_KIND = 9

_OUTCOMES = ("cleaned", "already-clean", "not-jpeg", "damaged", "not-cleanable", "failed")


class _Segment(ctypes.Structure):
    _fields_ = [
        ("offset", ctypes.c_int64),
        ("length", ctypes.c_int64),
        ("name", ctypes.c_char_p),
        ("kind", ctypes.c_char_p),
        ("kept", ctypes.c_int),
    ]


class _WrittenPiece(ctypes.Structure):
    _fields_ = [
        ("length", ctypes.c_int64),
        ("name", ctypes.c_char_p),
        ("note", ctypes.c_char_p),
    ]


class _Report(ctypes.Structure):
    _fields_ = [
        ("outcome", ctypes.c_int),
        ("problem", ctypes.c_char_p),
        ("bytes_before", ctypes.c_int64),
        ("bytes_after", ctypes.c_int64),
        ("orientation", ctypes.c_int),
        ("segment_count", ctypes.c_size_t),
        ("segments", ctypes.POINTER(_Segment)),
        ("written_count", ctypes.c_size_t),
        ("written", ctypes.POINTER(_WrittenPiece)),
    ]


def _load():
    library = ctypes.CDLL(os.environ.get("KAVREL_LIBRARY") or "libkavrel.so.1")
    result = ctypes.c_void_p
    signatures = {
        "kavrel_plan": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint,
                                       ctypes.POINTER(result)]),
        "kavrel_clean": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint,
                                        ctypes.POINTER(result)]),
        "kavrel_plan_fd": (ctypes.c_int, [ctypes.c_int, ctypes.c_uint, ctypes.POINTER(result)]),
        "kavrel_clean_fd": (ctypes.c_int, [ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                           ctypes.POINTER(result)]),
        "kavrel_result_report": (ctypes.POINTER(_Report), [result]),
        "kavrel_result_data": (ctypes.c_void_p, [result, ctypes.POINTER(ctypes.c_size_t)]),
        "kavrel_result_free": (None, [result]),
        "kavrel_policy_from_kinds": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p,
                                                    ctypes.POINTER(ctypes.c_uint)]),
        "kavrel_error_text": (ctypes.c_char_p, [ctypes.c_int]),
        "kavrel_version": (ctypes.c_char_p, []),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


_lib = _load()


class KavrelError(Exception):
    """A file that could not be cleaned. ``report`` says what was found, ``code`` is
    libkavrel's error number, ``problem`` what is wrong in a few words."""

    def __init__(self, code, problem, report=None):
        self.code = code
        self.problem = problem
        self.report = report
        text = _lib.kavrel_error_text(code).decode()
        super().__init__(f"{text}: {problem}" if problem and problem != text else text)


class NotJpegError(KavrelError):
    """The data is not a JPEG file."""


class DamagedError(KavrelError):
    """The JPEG file's marker chain is broken: it is left alone."""


class NotCleanableError(KavrelError):
    """The designed cut (``designed=True``) leaves this file alone."""


_ERRORS = {_NOT_JPEG: NotJpegError, _DAMAGED: DamagedError, _NOT_CLEANABLE: NotCleanableError}


def version():
    """The library's version, as ``kavrel --version`` gives it."""
    return _lib.kavrel_version().decode()


def _kind_list(kinds):
    if kinds is None:
        return None
    text = kinds if isinstance(kinds, str) else ",".join(kinds)
    # libkavrel reads C texts: a NUL would end the list where it stands, unseen.
    if "\0" in text:
        raise ValueError(f"a kind holds no NUL character: {kinds!r}")
    return text.encode()


def policy(keep=None, drop=None, designed=False):
    """The policy word for ``keep`` and ``drop``, as libkavrel takes it. Raises ValueError
    for a kind that is none."""
    if designed:
        return _DESIGNED_CUT
    word = ctypes.c_uint(0)
    error = _lib.kavrel_policy_from_kinds(_kind_list(keep), _kind_list(drop), ctypes.byref(word))
    if error == _UNKNOWN_KIND:
        raise ValueError(f"unknown kind in keep={keep!r} drop={drop!r} "
                         f"(kinds: {', '.join(KINDS)}, all)")
    if error != _OK:
        raise ValueError(_lib.kavrel_error_text(error).decode())
    return word.value


def _text(value):
    return value.decode("utf-8", "replace") if value else ""


def _report(result):
    report = _lib.kavrel_result_report(result).contents
    return {
        "outcome": _OUTCOMES[report.outcome] if 0 <= report.outcome < len(_OUTCOMES)
        else "failed",
        "problem": _text(report.problem),
        "bytes_before": report.bytes_before,
        "bytes_after": report.bytes_after,
        "orientation": report.orientation,
        "segments": [
            {
                "offset": segment.offset,
                "length": segment.length,
                "name": _text(segment.name),
                "kind": _text(segment.kind),
                "kept": bool(segment.kept),
            }
            for segment in report.segments[: report.segment_count]
        ],
        "written": [
            {"name": _text(piece.name), "length": piece.length, "note": _text(piece.note)}
            for piece in report.written[: report.written_count]
        ],
    }


def _call(function, *arguments, want_data=False):
    """Calls a libkavrel function that makes a result; (data or None, report dict)."""
    result = ctypes.c_void_p()
    error = function(*arguments, ctypes.byref(result))
    if not result:
        raise MemoryError(_lib.kavrel_error_text(error).decode())
    try:
        report = _report(result)
        data = None
        if error == _OK and want_data:
            size = ctypes.c_size_t(0)
            pointer = _lib.kavrel_result_data(result, ctypes.byref(size))
            data = ctypes.string_at(pointer, size.value)
    finally:
        _lib.kavrel_result_free(result)
    if error == _NO_MEMORY:
        raise MemoryError(report["problem"])
    if error != _OK:
        raise _ERRORS.get(error, KavrelError)(error, report["problem"], report)
    return data, report


def _bytes(data):
    if isinstance(data, (bytes, bytearray, memoryview)):
        return bytes(data)
    raise TypeError(f"expected bytes, not {type(data).__name__}")


def clean_with_report(data, keep=None, drop=None, designed=False):
    """Cleans JPEG bytes: (the cleaned bytes, the report). An already clean file comes back
    as it is."""
    data = _bytes(data)
    return _call(_lib.kavrel_clean, data, len(data), policy(keep, drop, designed),
                 want_data=True)


def clean(data, keep=None, drop=None, designed=False):
    """Cleans JPEG bytes and returns the cleaned bytes."""
    return clean_with_report(data, keep, drop, designed)[0]


def plan(data, keep=None, drop=None, designed=False):
    """What cleaning would do, as a report dict (what ``kavrel -n`` shows); nothing is
    made."""
    data = _bytes(data)
    return _call(_lib.kavrel_plan, data, len(data), policy(keep, drop, designed))[1]


# What the system's C library offers that the os module does not: renameat2, whose flags
# exchange two names in one step or rename only onto a free name.
_libc = ctypes.CDLL(None, use_errno=True)
_renameat2 = getattr(_libc, "renameat2", None)
if _renameat2 is not None:
    _renameat2.restype = ctypes.c_int
    _renameat2.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                           ctypes.c_uint]
_AT_FDCWD = -100
_RENAME_NOREPLACE = 1
_RENAME_EXCHANGE = 2

# The marks kavrel gives its backups and outputs: the absolute name of the photo they come
# from. An output may replace only an output kavrel made of the same photo.
_BACKUP_ATTRIBUTE = "user.kavrel.backup-of"
_OUTPUT_ATTRIBUTE = "user.kavrel.output-of"

# Errors that mean an attribute or an owner is not this process's or this file system's to
# give: they are left out, as the kavrel command leaves them out.
_MAY_LEAVE_OUT = {errno.ENOTSUP, errno.EOPNOTSUPP, errno.EPERM, errno.EACCES}


class LeftAloneError(KavrelError):
    """clean_file left the file alone for its safety: it has other hard links, it changed
    while it was cleaned (another program saved under its name), it is not a regular file, or
    the output's name holds a file kavrel did not make from it. ``report["outcome"]`` is
    "hard-linked" for the hard links, else "failed"."""

    def __init__(self, problem, report=None):
        self.code = _ARGUMENT
        self.problem = problem
        self.report = report
        Exception.__init__(self, problem)


def _left_alone(problem, outcome="failed", report=None):
    report = dict(report) if report else {
        "outcome": outcome, "problem": "", "bytes_before": 0, "bytes_after": 0,
        "orientation": 0, "segments": [], "written": []}
    report["outcome"] = outcome
    report["problem"] = problem
    report["bytes_after"] = report["bytes_before"]
    report["written"] = []
    return LeftAloneError(problem, report)


def _rename(old, new, flags):
    """renameat2 in the current folder: 0, or the errno of its failure (EINVAL when the
    system or the file system does not know the flags)."""
    if _renameat2 is None:
        return errno.ENOSYS
    if _renameat2(_AT_FDCWD, os.fsencode(old), _AT_FDCWD, os.fsencode(new), flags) == 0:
        return 0
    return ctypes.get_errno()


def _flags_refused(error):
    return error in (errno.EINVAL, errno.ENOSYS, errno.EOPNOTSUPP)


def _same_file(a, b):
    return a.st_dev == b.st_dev and a.st_ino == b.st_ino


def _still_as_read(read, now):
    """Whether `now` is the file read as `read`, unchanged. An exchange of names sets the
    change time itself, so the identity, the size and the modification time are compared."""
    return _same_file(read, now) and read.st_size == now.st_size and \
        read.st_mtime_ns == now.st_mtime_ns


def _open_regular(path):
    """Opens `path` for reading without waiting on it (a FIFO would block until a writer
    comes) and refuses anything that is not a regular file; the descriptor then blocks."""
    descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        status = os.fstat(descriptor)
        if not stat.S_ISREG(status.st_mode):
            raise _left_alone("not a regular file; left alone")
        os.set_blocking(descriptor, True)
    except BaseException:
        os.close(descriptor)
        raise
    return descriptor, status


def _give_attributes(source, copy, status):
    """Owner and group (where this process may give them), permission bits and extended
    attributes of the source to the copy, as the kavrel command gives them."""
    if status.st_uid != os.geteuid() or status.st_gid != os.getegid():
        try:
            os.fchown(copy, status.st_uid, status.st_gid)
        except OSError:
            try:
                os.fchown(copy, -1, status.st_gid)  # the group alone, maybe
            except OSError:
                pass
    os.fchmod(copy, stat.S_IMODE(status.st_mode))  # after the owner, which clears set-ID bits
    try:
        names = os.listxattr(source)
    except OSError as error:
        if error.errno not in _MAY_LEAVE_OUT:
            raise
        names = []
    for name in names:
        # A backup's and an output's marks are their own: the copy is neither.
        if name in (_BACKUP_ATTRIBUTE, _OUTPUT_ATTRIBUTE):
            continue
        try:
            os.setxattr(copy, name, os.getxattr(source, name))
        except OSError as error:
            if error.errno not in _MAY_LEAVE_OUT and error.errno != errno.ENODATA:
                raise


def _holds_output_of(path, source_name):
    try:
        return os.getxattr(path, _OUTPUT_ATTRIBUTE, follow_symlinks=False) == \
            os.fsencode(source_name)
    except OSError:
        return False


def _take_name_in_place(temporary, target, status, copy_status, report):
    """Puts the copy (`copy_status`) under `target` in one step, where the name still holds
    the file read (`status`); a file another program saved there meanwhile is put back and
    stays."""
    error = _rename(temporary, target, _RENAME_EXCHANGE)
    if error == 0:
        out = os.stat(temporary, follow_symlinks=False)
        if _still_as_read(status, out):
            os.unlink(temporary)  # the original, which the name gave up
            return
        # Another program saved under the name meanwhile: its file gets the name back.
        for _ in range(100):
            back = _rename(temporary, target, _RENAME_EXCHANGE)
            if back == errno.ENOENT and _rename(temporary, target, _RENAME_NOREPLACE) == 0:
                break
            if back == 0:
                out = os.stat(temporary, follow_symlinks=False)
                if _same_file(out, copy_status):
                    os.unlink(temporary)  # the copy is under its own name again
                    break
                # Yet another file held the name by then: it needs the name in turn.
        else:
            raise _left_alone("the file changed while it was cleaned, and it could not be put "
                              f"back; it is under the name {temporary}", report=report)
        raise _left_alone("the file changed while it was cleaned; left alone", report=report)
    if error == errno.ENOENT:
        raise _left_alone("the file changed while it was cleaned; left alone", report=report)
    if not _flags_refused(error):
        raise OSError(error, os.strerror(error), target)
    # A file system that exchanges no names: the check, then a plain rename.
    try:
        now = os.stat(target, follow_symlinks=False)
    except FileNotFoundError:
        now = None
    if now is None or not _still_as_read(status, now):
        raise _left_alone("the file changed while it was cleaned; left alone", report=report)
    os.replace(temporary, target)


def _take_output_name(temporary, target, source_name, source_status, report):
    """Puts the copy under `target`, a name that is free or holds an earlier output kavrel
    made of the same photo: never the source itself, never any other file."""
    refused = "the output's name " + target + " holds a file kavrel did not make from this " \
        "file; left alone"
    while True:
        error = _rename(temporary, target, _RENAME_NOREPLACE)
        if error == 0:
            return
        if error != errno.EEXIST and not _flags_refused(error):
            raise OSError(error, os.strerror(error), target)
        try:
            held = os.stat(target, follow_symlinks=False)
        except FileNotFoundError:
            if _flags_refused(error):
                # No flags here: a hard link takes only a free name, then the copy's goes.
                try:
                    os.link(temporary, target, follow_symlinks=False)
                except FileExistsError:
                    continue
                os.unlink(temporary)
                return
            continue  # it went meanwhile
        if not stat.S_ISREG(held.st_mode) or _same_file(held, source_status) or \
                not _holds_output_of(target, source_name):
            raise _left_alone(refused, report=report)
        error = _rename(temporary, target, _RENAME_EXCHANGE)
        if error == 0:
            out = os.stat(temporary, follow_symlinks=False)
            if _same_file(out, held):
                os.unlink(temporary)  # the earlier output
                return
            _rename(temporary, target, _RENAME_EXCHANGE)  # not the one checked: it stays
            raise _left_alone(refused, report=report)
        if error == errno.ENOENT:
            continue
        if not _flags_refused(error):
            raise OSError(error, os.strerror(error), target)
        os.replace(temporary, target)
        return


def _sync_folder(folder):
    directory = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.fsync(directory)
    finally:
        os.close(directory)


def plan_file(path, keep=None, drop=None, designed=False):
    """The report of cleaning the file at ``path``; the file is only read. Anything that is
    not a regular file (a FIFO, a device) raises LeftAloneError without being opened for
    long."""
    word = policy(keep, drop, designed)
    descriptor, _ = _open_regular(path)
    try:
        return _call(_lib.kavrel_plan_fd, descriptor, word)[1]
    finally:
        os.close(descriptor)


def clean_file(path, output=None, keep=None, drop=None, designed=False,
               break_hardlinks=False):
    """Cleans the file at ``path`` and returns the report, keeping what the kavrel command
    keeps.

    Without ``output`` the file is replaced in one step: the cleaned copy is written beside
    it, given the file's owner and group (where this process may), permission bits, extended
    attributes and nanosecond times, flushed, and exchanged with it. Should another program
    have saved a file under the name meanwhile, or changed the file, that file is put back and
    stays, and LeftAloneError says "the file changed while it was cleaned". A symbolic link
    stays a link (the file it names is cleaned). A file with other hard links is left alone
    (LeftAloneError, outcome "hard-linked": its other names would keep everything) unless
    ``break_hardlinks`` is true, which cleans this name only. An already clean file is left as
    it is.

    With ``output`` (a path) the copy goes there and the file is left alone. The output never
    replaces a file kavrel did not make: the name must be free, or hold an earlier output of
    this same file (outputs carry the mark ``user.kavrel.output-of`` where the file system
    keeps extended attributes). Anything else under the name raises LeftAloneError.

    Anything that is not a regular file raises LeftAloneError; should anything fail, the file
    stays as it was and no copy is left behind."""
    word = policy(keep, drop, designed)
    in_place = output is None
    # A symbolic link stays a link: the file it names is replaced.
    source_name = os.path.realpath(path)
    target = source_name if in_place else os.path.abspath(os.fspath(output))
    if not in_place and os.path.isdir(target):
        raise IsADirectoryError(errno.EISDIR, "the output is a folder, not a file name", target)
    folder = os.path.dirname(target)
    source, status = _open_regular(path)
    try:
        if in_place and status.st_nlink > 1 and not break_hardlinks:
            others = status.st_nlink - 1
            raise _left_alone(
                f"has {others} other hard link{'s' if others > 1 else ''}; left alone "
                "(break_hardlinks=True cleans this name)", "hard-linked",
                _call(_lib.kavrel_plan_fd, source, word)[1])
        descriptor, temporary = tempfile.mkstemp(prefix=".kavrel-", suffix=".tmp", dir=folder)
        copy_fd = os.dup(descriptor)  # kept open to know the copy by after it is closed
        try:
            with os.fdopen(descriptor, "wb") as copy:
                try:
                    _, report = _call(_lib.kavrel_clean_fd, source, copy.fileno(), word)
                except KavrelError as error:
                    # The library saw the file change under it (a write, or a new file saved
                    # under its name, which unlinks this one): the same as a change found below.
                    if error.code == _READ and "changed while" in error.problem:
                        raise _left_alone("the file changed while it was cleaned; left alone",
                                          report=error.report) from None
                    raise
                if report["outcome"] == "already-clean" and in_place:
                    os.unlink(temporary)
                    return report
                copy.flush()
                _give_attributes(source, copy.fileno(), status)
                if not in_place:
                    try:
                        os.setxattr(copy.fileno(), _OUTPUT_ATTRIBUTE, os.fsencode(source_name))
                    except OSError:
                        pass  # a file system without extended attributes
                # The times last: writing sets the modification time.
                os.utime(copy.fileno(), ns=(status.st_atime_ns, status.st_mtime_ns))
                os.fsync(copy.fileno())
                copy_status = os.fstat(copy.fileno())
            if in_place:
                _take_name_in_place(temporary, target, status, copy_status, report)
            else:
                _take_output_name(temporary, target, source_name, status, report)
        except BaseException:
            # Only the copy goes: after a failed exchange the temporary name may hold
            # another program's file, which stays.
            try:
                if _same_file(os.stat(temporary, follow_symlinks=False), os.fstat(copy_fd)):
                    os.unlink(temporary)
            except OSError:
                pass
            raise
        finally:
            os.close(copy_fd)
    finally:
        os.close(source)
    _sync_folder(folder)
    return report
