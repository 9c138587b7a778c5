#!/usr/bin/env python3
"""The layer check itself, on small trees: it passes a clean tree and fails on each kind of upward
include."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_layers.py')

# A clean tree: every layer including what it may.
CLEAN = {
    'core/utils/log.h': '',
    'core/async/task.cpp': '#include "core/utils/log.h"\n#include <QString>\n',
    'core/store/box.cpp': '#include "core/async/task.h"\n#include "core/di/di.h"\n',
    'core/services/pb.cpp': '#include "core/store/box.h"\n',
    'sync/builders.cpp': '#include "features/timer/domain/session.h"\n'
                         '#include "features/timer/data/repo.h"\n',
    'features/timer/domain/session.h': '#include "core/utils/log.h"\n',
    'features/timer/application/timer.cpp': '#include "features/auth/application/auth.h"\n'
                                            '#include "platform/menu_bar_channel.h"\n',
    'features/home/presentation/view.cpp': '#include "core/widgets/chart.h"\n#include "core/router/app_router.h"\n',
    'app/main.cpp': '#include "features/home/presentation/view.h"\n#include "sync/builders.h"\n',
    'platform/menu_bar_channel.cpp': '#include "core/async/task.h"\n',
}


def run(files):
    with tempfile.TemporaryDirectory() as src:
        for path, text in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
        return done.returncode, done.stdout


class LayerCheck(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run(CLEAN)
        self.assertEqual((code, out), (0, ''))

    def test_planted_upward_includes_fail_with_file_and_line(self):
        cases = [
            ('core/async/task.cpp', '#include "core/services/crash_reporting.h"',
             'core/async may not include core/services/crash_reporting.h'),
            ('core/di/element.cpp', '#include "features/timer/domain/session.h"', 'core/di may not include'),
            ('core/store/migration.cpp', '#include "features/timer/domain/session.h"', 'core/store may not include'),
            ('core/router/router.cpp', '#include "app/app_routes.h"', 'core/router may not include app/app_routes.h'),
            ('core/widgets/chart.cpp', '#include "features/home/application/home.h"', 'core/widgets may not include'),
            ('core/services/location.h', '#include "features/timer/domain/session.h"', 'core/services may not'),
            ('features/timer/application/timer.cpp', '#include "sync/timer_sync.h"',
             'features/application may not include sync/timer_sync.h'),
            ('features/timer/data/repo.cpp', '#include "features/timer/presentation/view.h"', 'features/data may not'),
            ('features/home/presentation/view.cpp', '#include "app/app.h"', 'features/presentation may not'),
            ('sync/full_sync.cpp', '#include "features/home/presentation/view.h"',
             'sync may not include features/home/presentation/view.h'),
            ('core/services/pb.cpp', '#include "sync/builders.h"', 'core/services may not include sync/builders.h'),
            ('core/utils/geo.cpp', '#include "../store/box.h"', 'core/utils may not include ../store/box.h'),
        ]
        for path, line, message in cases:
            with self.subTest(path=path, line=line):
                files = dict(CLEAN)
                files.setdefault('core/store/box.h', '')
                files[path] = files.get(path, '') + '\n' + line + '\n'
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(f'{path}:', out)
                self.assertIn(message, out)

    def test_a_folder_without_a_rule_fails(self):
        code, out = run({**CLEAN, 'misc/x.cpp': ''})
        self.assertEqual(code, 1)
        self.assertIn('misc/x.cpp: no layer rule for this folder', out)


if __name__ == '__main__':
    unittest.main()
