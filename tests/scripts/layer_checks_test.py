"""The include checks (cmake/CheckIncludes.cmake, cmake/CheckModelIncludes.cmake) on small trees
written here: an include up the layers or into the view refused, in brackets as in quotes and in a
subfolder no list names, and the includes that keep to the rules passed."""
import os
import subprocess
import sys
import tempfile
import unittest

from script_trees import write

CMAKE = os.environ.get('OZO_CMAKE', 'cmake')
CHECKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cmake')

# Three layers: the engine below the project below the workbench, each linking those below.
LIBRARY_MAP = ('set(OZO_LIBRARY_FOLDERS "engine;project;workbench")\n'
               'set(OZO_REACH_engine "")\nset(OZO_REACH_project "engine")\n'
               'set(OZO_REACH_workbench "project;engine")\n')
TREE = {
    'engine/pixels.h': '#include <vector>\n',
    'project/step.h': '#include "engine/pixels.h"\n#include <engine/pixels.h>\n#include <QtCore/QObject>\n',
    'project/run/loop.h': '#include "project/step.h"\n#include <QObject>\n',
    'workbench/doc.h': '#include <project/run/loop.h>\n#include <QWidget>\n',
    'platform/qt/window.h': '#include <QWidget>\n',
    'platform/files.h': '#include <string>\n',
}


def run(*arguments):
    done = subprocess.run([CMAKE, *arguments], capture_output=True, text=True, check=False)
    return done.returncode, ' '.join((done.stdout + done.stderr).split())


class LayerChecks(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        write(self.root, TREE)
        write(self.root, {'map.cmake': LIBRARY_MAP, 'qt/QObject': '', 'qt/qglobal.h': ''})

    def tearDown(self):
        self.dir.cleanup()

    def layers(self, files):
        write(self.root, files)
        return run(f'-DSOURCE_DIR={self.root}', f'-DLIBRARY_MAP={self.root}/map.cmake', '-P',
                   os.path.join(CHECKS, 'CheckIncludes.cmake'))

    def model(self, files, folders='project;platform'):
        write(self.root, files)
        return run(f'-DSOURCE_DIR={self.root}', f'-DQT_CORE_INCLUDE_DIR={self.root}/qt', f'-DFOLDERS={folders}',
                   '-P', os.path.join(CHECKS, 'CheckModelIncludes.cmake'))

    def test_includes_down_the_layers_pass(self):
        code, out = self.layers({})
        self.assertEqual(code, 0, out)
        self.assertIn('4 files include only', out)

    def test_includes_up_the_layers_are_refused(self):
        cases = [
            ('in brackets', {'project/step.h': '#include <workbench/doc.h>\n'},
             'project/step.h: "workbench/doc.h" is in the layer of workbench, not below project'),
            ('from a subfolder no list names', {'project/run/loop.h': '#include "workbench/doc.h"\n'},
             'project/run/loop.h: "workbench/doc.h" is in the layer of workbench, not below project'),
            ('of a header in such a subfolder', {'engine/pixels.h': '#include <project/run/loop.h>\n'},
             'engine/pixels.h: "project/run/loop.h" is in the layer of project, not below engine'),
        ]
        for what, files, line in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                code, out = self.layers(files)
                self.assertNotEqual(code, 0, out)
                self.assertIn(line, out)

    def test_the_model_may_include_qt_core_and_the_model(self):
        code, out = self.model({})
        self.assertEqual(code, 0, out)
        # platform/qt is a view folder: its window is not the model's.
        self.assertIn('3 files of the model', out)

    def test_the_model_may_not_include_a_view_or_a_gui_module(self):
        cases = [
            ('a view header in brackets, in a subfolder', {'project/run/loop.h': '#include <workbench/doc.h>\n'},
             'project/run/loop.h: "workbench/doc.h" is a header of the view layer (workbench)'),
            ('a view header by a path from the file', {'project/run/loop.h': '#include "../../workbench/doc.h"\n'},
             'project/run/loop.h: "workbench/doc.h" is a header of the view layer (workbench)'),
            ('a GUI module in a subfolder', {'project/run/paint.h': '#include <QPainter>\n'},
             'project/run/paint.h: <QPainter> is not Qt Core\'s'),
        ]
        for what, files, line in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                code, out = self.model(files)
                self.assertNotEqual(code, 0, out)
                self.assertIn(line, out)


if __name__ == '__main__':
    unittest.main()
