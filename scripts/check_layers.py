#!/usr/bin/env python3
"""Checks that includes in src/ run one way, by the table in docs/ARCHITECTURE.md.

Usage: check_layers.py SRC_DIR
Prints one line per include that breaks the rule ("file:line: layer may not include path") and exits
with 1 when there is any; exits with 0 when every include is allowed.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')

# The bottom layers in the order they may lean on each other.
CONSTANTS = {'core/constants'}
UTILS = CONSTANTS | {'core/utils'}
EXTENSIONS = UTILS | {'core/extensions'}
DOMAIN = EXTENSIONS | {'core/domain'}
ASYNC = UTILS | {'core/async'}
DI = ASYNC | {'core/di'}
BOTTOM = DOMAIN | DI | {'core/store'}
SERVICES = BOTTOM | {'core/services', 'platform'}
FEATURE_CORE = SERVICES | {'features/domain', 'features/data', 'features/application'}
GUI_BOTTOM = BOTTOM | {'core/theme', 'core/router'}

# What each layer may include (its own layer is always allowed).
ALLOWED = {
    'core/constants': CONSTANTS,
    'core/utils': UTILS,
    'core/extensions': EXTENSIONS,
    'core/domain': DOMAIN,
    'core/async': ASYNC,
    'core/di': DI,
    'core/store': BOTTOM,
    'core/theme': BOTTOM | {'core/theme'},
    'core/router': GUI_BOTTOM,
    'core/widgets': GUI_BOTTOM | {'core/services', 'core/widgets'},
    'core/services': BOTTOM | {'core/services'},
    'platform': BOTTOM | {'platform'},
    'sync': SERVICES | {'sync', 'features/domain', 'features/data'},
    'features/domain': FEATURE_CORE,
    'features/data': FEATURE_CORE,
    'features/application': FEATURE_CORE,
    'features/presentation': FEATURE_CORE | GUI_BOTTOM | {'core/widgets', 'features/presentation'},
    'app': None,  # the composition root includes anything
}


def layer_of(path):
    """The layer of a path relative to src/ ("core/async/task.h" -> "core/async"), or None."""
    parts = path.split('/')
    if len(parts) < 2:
        return None
    if parts[0] == 'app':
        return 'app'
    if parts[0] in ('platform', 'sync'):
        return parts[0]
    if parts[0] == 'core':
        return 'core/' + parts[1] if len(parts) > 2 else None
    if parts[0] == 'features' and len(parts) > 3:
        return 'features/' + parts[2]
    return None


def resolve(src, including_dir, target):
    """The src-relative path an include names, or None for an outside header."""
    if layer_of(target) is not None:
        return target
    # A relative include counts as the file it reaches.
    candidate = os.path.normpath(os.path.join(including_dir, target))
    rel = os.path.relpath(candidate, src)
    if not rel.startswith('..') and os.path.exists(candidate):
        return rel.replace(os.sep, '/')
    return None


def check(src):
    problems = []
    for root, _dirs, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, '/')
            own = layer_of(rel)
            if own is None or own not in ALLOWED:
                problems.append(f'{rel}: no layer rule for this folder')
                continue
            allowed = ALLOWED[own]
            with open(full, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = resolve(src, root, m.group(1))
                    if target is None or allowed is None:
                        continue
                    theirs = layer_of(target)
                    if theirs is None or theirs == own or theirs in allowed:
                        continue
                    problems.append(f'{rel}:{number}: {own} may not include {m.group(1)} ({theirs})')
    return sorted(problems)


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print('usage: check_layers.py SRC_DIR', file=sys.stderr)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} include(s) break the layer rule (docs/ARCHITECTURE.md)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
