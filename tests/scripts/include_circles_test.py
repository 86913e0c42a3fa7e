#!/usr/bin/env python3
"""The circle check on small trees written here: what joins a unit, what makes a circle, which
folders it looks at by default."""
import tempfile
import unittest

from script_trees import run_script, write

def run(root, *folders):
    return run_script('include_circles.py', root, '--fail', *folders)


class IncludeCircles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def test_a_source_that_reaches_back_to_its_header_closes_a_circle(self):
        write(self.root, {
            'a/x.h': 'struct X {\n    int F();\n};\n',
            'a/x.cpp': '#include "a/x.h"\n#include "a/y.h"\nint X::F() { return 0; }\n',
            'a/y.h': '#include "a/x.h"\n',
        })
        code, out = run(self.root, 'a')
        self.assertEqual(code, 1)
        self.assertIn('a: 2 units, 3 files: x y', out)

    def test_an_include_in_brackets_or_without_a_folder_counts(self):
        cases = [
            ('in brackets', {'c/x.h': '#include <c/y.h>\n#include <vector>\n', 'c/y.h': '#include "c/x.h"\n'},
             'c: 2 units, 2 files: x y'),
            ('beside the file', {'c/run/x.h': '#include "y.h"\n', 'c/run/y.h': '#include "c/run/x.h"\n'},
             'c: 2 units, 2 files: run/x run/y'),
        ]
        for what, files, line in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                write(self.root, files)
                code, out = run(self.root, 'c')
                self.assertEqual(code, 1, out)
                self.assertIn(line, out)

    def test_a_call_in_a_body_does_not_join_the_callee_unit(self):
        # part.cpp defines Q's members and calls P::Make: it belongs to q, which includes p.
        write(self.root, {
            'b/p.h': 'struct P {\n    static P Make(int);\n};\n',
            'b/q.h': '#include "b/p.h"\nclass Q {\n    int G();\n    int H();\n};\n',
            'b/part.cpp': '#include "b/q.h"\nint Q::G() {\n    return P::Make(1), 0;\n}\n'
                          'int Q::H() {\n    if (true) return P::Make(2), 1;\n    else return P::Make(3), 2;\n}\n',
        })
        self.assertEqual(run(self.root, 'b'), (0, '0 circle(s)\n'))

    def test_slot_files_are_units_of_their_own(self):
        write(self.root, {
            'e/image.h': 'class Image {\n    int Invert();\n};\n',
            'e/image1.h': '#include "e/image.h"\nclass Image1 : public Image {\n};\n',
            'e/invert_slots.cpp': '#include "e/image1.h"\nint Image::Invert() { return 0; }\n',
        })
        self.assertEqual(run(self.root, 'e'), (0, '0 circle(s)\n'))

    def test_every_product_folder_is_checked_by_default(self):
        circle = {'x.h': '#include "{f}/y.h"\n', 'y.h': '#include "{f}/x.h"\n'}
        for folder in ('engine', 'io', 'tests', 'bench', 'build'):
            write(self.root, {f'{folder}/{name}': text.format(f=folder) for name, text in circle.items()})
        code, out = run(self.root)
        self.assertEqual(code, 1)
        self.assertEqual(sorted(line.split(':')[0] for line in out.splitlines()[:-1]), ['engine', 'io'])


if __name__ == '__main__':
    unittest.main()
