"""Archives made as the usual tools make them, for the tests and the fuzzer's
seeds: zips and tars of given members."""
import io
import tarfile
import zipfile


def zipped(members, method=zipfile.ZIP_DEFLATED, stream=False):
    """A zip of (name, data) or (name, data, method) members in this order (a
    name may be a ZipInfo); stream: written as to a pipe, each member's sizes
    and CRC-32 in a data descriptor after its data."""
    buffer = io.BytesIO()

    class Unseekable(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            return buffer.write(b)

    with zipfile.ZipFile(Unseekable() if stream else buffer, "w") as archive:
        for name, data, *how in members:
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)) if isinstance(name, str) else name
            archive.writestr(info, data, how[0] if how else method)
    return buffer.getvalue()


def tar_of(members, format=tarfile.GNU_FORMAT):
    """A tar of (name, bytes) members, as Python's tarfile writes it."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=format) as archive:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
    return out.getvalue()
