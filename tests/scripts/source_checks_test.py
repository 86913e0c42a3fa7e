#!/usr/bin/env python3
"""The dead-definitions check and the README-names check on small trees written here: what each
finds, what it lets pass, and that it fails the test command when it finds something."""
import tempfile
import unittest

from script_trees import run_script, write

def run(script, root, *arguments):
    return run_script(script, root, *arguments)


# A product function Used() that the product calls, beside whatever a case adds.
PRODUCT = {
    'engine/x.h': 'int Used();\nint Tested();\n',
    'engine/x.cpp': '#include "engine/x.h"\nint Used() { return 1; }\nint Tested() { return Used(); }\n',
    'engine/y.cpp': '#include "engine/x.h"\nint Caller() { return Used() + Tested(); }\n',
    'engine/main.cpp': 'int Caller();\nint main() { return Caller(); }\n',
}


class DeadDefinitions(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def check(self, files, seams=''):
        write(self.root, {**PRODUCT, **files})
        return run('dead_definitions.py', self.root, '--fail', '--seams', seams)

    def test_a_tree_where_the_product_calls_everything_passes(self):
        code, out = self.check({})
        self.assertEqual(code, 0, out)
        self.assertIn('0 dead definition(s)', out)

    def test_findings_fail_the_check(self):
        cases = [
            ('declared and defined, never called',
             {'engine/z.cpp': 'int Forgotten() { return 2; }\n'}, 'engine/z.cpp: Forgotten'),
            ('called only by a test',
             {'engine/z.h': 'int OnlyTested();\n', 'engine/z.cpp': 'int OnlyTested() { return 3; }\n',
              'tests/z_test.cpp': 'int OnlyTested();\nint Probe() { return OnlyTested(); }\n'},
             'engine/z.cpp: OnlyTested (called only by tests)'),
            ('called only by a benchmark, through a member',
             {'engine/z.h': 'struct Z {\n    int Count() const;\n};\n',
              'engine/z.cpp': '#include "engine/z.h"\nint Z::Count() const { return 0; }\n',
              'bench/z_bench.cpp': 'int Run(const Z& z) { return z.Count(); }\n'},
             'engine/z.cpp: Count (called only by tests)'),
        ]
        for what, files, line in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                code, out = self.check(files)
                self.assertEqual(code, 1, out)
                self.assertIn(line, out)

    def test_a_named_seam_passes_and_a_stale_one_fails(self):
        tested = {'engine/z.h': 'int OnlyTested();\n', 'engine/z.cpp': 'int OnlyTested() { return 3; }\n',
                  'tests/z_test.cpp': 'int OnlyTested();\nint Probe() { return OnlyTested(); }\n'}
        code, out = self.check(tested, seams='OnlyTested')
        self.assertEqual(code, 0, out)
        self.assertIn('beside 1 seam(s)', out)
        # The product calls it now: the seam's name must go.
        code, out = self.check({**tested, 'engine/w.cpp': 'int OnlyTested();\nint W() { return OnlyTested(); }\n'},
                               seams='OnlyTested')
        self.assertEqual(code, 1, out)
        self.assertIn('OnlyTested: named a seam', out)

    def test_calls_into_the_standard_library_are_no_declarations(self):
        code, out = self.check({'engine/z.cpp': '#include <limits>\n#include <cmath>\n'
                                'double Z(double a) { return a * std::exp(a) + std::numeric_limits<double>::quiet_NaN(); }\n'
                                'double W() { return Z(1.0); }\n',
                                'engine/v.cpp': 'double W();\ndouble V() { return W(); }\n',
                                'tests/v_test.cpp': 'double V();\ndouble P() { return V(); }\n'},
                               seams='V')
        self.assertEqual(code, 0, out)
        self.assertNotIn('exp', out)
        self.assertNotIn('quiet_NaN', out)


class ReadmeNames(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        write(self.root, {
            'project/step.h': 'class OZO_Step {\npublic:\n    int Run(int code);\n};\n',
            'project/step.cpp': '#include "project/step.h"\nint OZO_Step::Run(int code) { return code; }\n',
            'workbench/loop.cpp': 'void OnRunStep() {}\n',
        })

    def tearDown(self):
        self.dir.cleanup()

    def check(self, text):
        write(self.root, {'project/README.md': text})
        return run('readme_names.py', self.root, 'project/README.md')

    def test_names_that_exist_pass(self):
        code, out = self.check('`OZO_Step::Run(45)` (`project/step.cpp`, declared in `step.h`) is called by '
                               '`OnRunStep` (`workbench/loop.cpp`, `loop.cpp`); the text `a - b` is no name.\n')
        self.assertEqual(code, 0, out)

    def test_names_that_are_gone_fail(self):
        cases = [
            ('a file moved', '`workbench/run.cpp`', 'workbench/run.cpp'),
            ('a file name alone', '`step_loop.h`', 'step_loop.h'),
            ('a method renamed', '`OZO_Step::Execute`', 'OZO_Step::Execute'),
            ('a class renamed', '`OZO_Stage::Run`', 'OZO_Stage::Run'),
            ('a function removed', '`OnRunSteps()`', 'OnRunSteps()'),
        ]
        for what, text, name in cases:
            with self.subTest(what):
                code, out = self.check(f'The step: {text}, then `OnRunStep`.\n')
                self.assertEqual(code, 1, out)
                self.assertIn(f'`{name}` names nothing that exists', out)
                self.assertNotIn('`OnRunStep`', out)


if __name__ == '__main__':
    unittest.main()
