"""Prints where packages go under an install prefix, relative to it.

The interpreter's own place for packages when it lies under the prefix (on
Debian, /usr/local/lib/python3.X/dist-packages for /usr/local), else the
conventional lib/python3.X/site-packages.
"""

import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
own = sysconfig.get_path("platlib")
if os.path.commonpath([own, prefix]) == prefix:
    print(os.path.relpath(own, prefix))
else:
    print(os.path.relpath(
        sysconfig.get_path("platlib", "posix_prefix", vars={"platbase": prefix, "base": prefix}),
        prefix))
