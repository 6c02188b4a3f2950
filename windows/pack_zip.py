#!/usr/bin/env python3
"""Packs the Windows release's zip so that the same files give the same zip, byte for byte.

usage: pack_zip.py ZIP FOLDER NAME...

Writes ZIP with the files NAME... of FOLDER (paths relative to FOLDER, stored in the order given), each stamped
with the release's time and the same permissions, and nothing else of the machine that packed them: no owner,
no access or change time. The zip appears under its name only once complete.
"""
import os
import sys
import zipfile

RELEASE_TIME = (2026, 1, 1, 0, 0, 0)  # a zip entry's time has no time zone
FILE_MODE = 0o644


def main(argv):
    if len(argv) == 2 and argv[1] in ('-h', '--help'):
        print(__doc__.strip())
        return 0
    if len(argv) < 4:
        print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
        return 2
    target, folder, names = argv[1], argv[2], argv[3:]
    part = target + '.part'
    try:
        with zipfile.ZipFile(part, 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
            for name in names:
                entry = zipfile.ZipInfo(name, date_time=RELEASE_TIME)
                entry.compress_type = zipfile.ZIP_DEFLATED
                entry.create_system = 3  # Unix, so that the permissions below are read
                entry.external_attr = (0o100000 | FILE_MODE) << 16
                with open(os.path.join(folder, name), 'rb') as source:
                    archive.writestr(entry, source.read())
        os.replace(part, target)
    except OSError as error:
        if os.path.exists(part):
            os.remove(part)
        print(f'pack_zip: {target} not written: {error.filename}: {error.strerror}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
