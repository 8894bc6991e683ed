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
the report. The functions may be called from many threads at once; the library runs without
the interpreter lock.

Set KAVREL_LIBRARY to the path of another libkavrel.so.1 to use that one.
"""

import ctypes
import os
import tempfile

__all__ = [
    "KINDS",
    "KavrelError",
    "NotJpegError",
    "DamagedError",
    "NotCleanableError",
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
    if isinstance(kinds, str):
        return kinds.encode()
    return ",".join(kinds).encode()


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


def plan_file(path, keep=None, drop=None, designed=False):
    """The report of cleaning the file at ``path``; the file is only read."""
    with open(path, "rb") as source:
        return _call(_lib.kavrel_plan_fd, source.fileno(), policy(keep, drop, designed))[1]


def clean_file(path, output=None, keep=None, drop=None, designed=False):
    """Cleans the file at ``path`` and returns the report.

    Without ``output`` the file is replaced in one step: the cleaned copy is written beside
    it, flushed, given the file's permission bits and times, and renamed over it; should
    anything fail the file stays as it was. With ``output`` (a path) the copy goes there and
    the file is left alone. An already clean file is left as it is (copied to ``output``)."""
    word = policy(keep, drop, designed)
    # A symbolic link stays a link: the file it names is replaced.
    target = os.fspath(output) if output is not None else os.path.realpath(path)
    folder = os.path.dirname(os.path.abspath(target))
    with open(path, "rb") as source:
        status = os.fstat(source.fileno())
        descriptor, temporary = tempfile.mkstemp(prefix=".kavrel-", suffix=".tmp", dir=folder)
        try:
            with os.fdopen(descriptor, "wb") as copy:
                _, report = _call(_lib.kavrel_clean_fd, source.fileno(), copy.fileno(), word)
                if report["outcome"] == "already-clean" and output is None:
                    os.unlink(temporary)
                    return report
                copy.flush()
                os.fchmod(copy.fileno(), status.st_mode & 0o7777)
                os.fsync(copy.fileno())
            os.utime(temporary, ns=(status.st_atime_ns, status.st_mtime_ns))
            os.replace(temporary, target)
        except BaseException:
            if os.path.lexists(temporary):
                os.unlink(temporary)
            raise
    directory = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(directory)
    finally:
        os.close(directory)
    return report
