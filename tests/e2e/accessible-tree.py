#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Prints what a screen reader reads of one application over AT-SPI (the
# accessibility bus Orca listens on): one line per accessible object, depth
# first, as "depth<TAB>role<TAB>name<TAB>description". Prints nothing while
# the application is not on the bus yet.
import sys

import pyatspi


def walk(node, depth, lines):
    lines.append("%d\t%s\t%s\t%s" % (depth, node.getRoleName(), node.name, node.description))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, lines)


def main():
    lines = []
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == sys.argv[1]:
            walk(application, 0, lines)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
