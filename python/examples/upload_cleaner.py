#!/usr/bin/env python3
"""A WSGI application that cleans uploaded photos before they are kept or passed on.

    python3 upload_cleaner.py [PORT]        serves it with wsgiref on localhost (8000)

    curl --data-binary @photo.jpg -H 'Content-Type: image/jpeg' localhost:8000/clean > clean.jpg
    curl -F photo=@photo.jpg localhost:8000/clean > clean.jpg

POST /clean takes one JPEG file, as the request body (Content-Type: image/jpeg) or as the
field "photo" of a form (multipart/form-data), and answers with the cleaned file
(image/jpeg) and a header X-Kavrel-Removed with the number of bytes removed. A body that is
not a JPEG file, or a damaged one, gets 400 with the reason; one over MAX_UPLOAD bytes 413.
GET / gives a small upload form. In your own application, call kavrel.clean(data) where
the upload arrives.
"""

import email.parser
import email.policy
import sys
from wsgiref.simple_server import make_server

import kavrel

MAX_UPLOAD = 64 * 1024 * 1024

FORM = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Remove metadata</title></head>
<body><form method="post" action="/clean" enctype="multipart/form-data">
<input type="file" name="photo" accept="image/jpeg"> <button>Remove metadata</button>
</form></body></html>
"""


def _answer(start_response, status, body, content_type="text/plain; charset=utf-8",
            headers=()):
    start_response(status, [("Content-Type", content_type),
                            ("Content-Length", str(len(body)))] + list(headers))
    return [body]


def _upload(environ):
    """The uploaded file's bytes, or None when the request carries none."""
    length = int(environ.get("CONTENT_LENGTH") or 0)
    body = environ["wsgi.input"].read(length) if length > 0 else b""
    content_type = environ.get("CONTENT_TYPE", "")
    if content_type.startswith("multipart/form-data"):
        head = f"Content-Type: {content_type}\r\n\r\n".encode()
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        for part in message.iter_parts():
            if part.get_param("name", header="content-disposition") == "photo":
                return part.get_payload(decode=True)
        return None
    return body or None


def application(environ, start_response):
    path = environ.get("PATH_INFO", "/")
    method = environ.get("REQUEST_METHOD", "GET")
    if path == "/" and method == "GET":
        return _answer(start_response, "200 OK", FORM, "text/html; charset=utf-8")
    if path != "/clean":
        return _answer(start_response, "404 Not Found", b"not found\n")
    if method != "POST":
        return _answer(start_response, "405 Method Not Allowed", b"POST a JPEG file\n",
                       headers=[("Allow", "POST")])
    try:
        length = int(environ.get("CONTENT_LENGTH") or 0)
    except ValueError:
        return _answer(start_response, "400 Bad Request", b"bad Content-Length\n")
    if length > MAX_UPLOAD:
        return _answer(start_response, "413 Content Too Large", b"the upload is too large\n")
    data = _upload(environ)
    if not data:
        return _answer(start_response, "400 Bad Request", b"no photo in the request\n")
    try:
        cleaned, report = kavrel.clean_with_report(data)
    except kavrel.KavrelError as error:
        return _answer(start_response, "400 Bad Request", f"{error}\n".encode())
    removed = report["bytes_before"] - report["bytes_after"]
    return _answer(start_response, "200 OK", cleaned, "image/jpeg",
                   [("X-Kavrel-Removed", str(removed))])


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8000
    with make_server("localhost", port, application) as server:
        print(f"upload_cleaner: http://localhost:{server.server_port}/", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
