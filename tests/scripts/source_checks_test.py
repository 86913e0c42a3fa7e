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
             'engine/z.cpp: Z::Count (called only by tests)'),
        ]
        for what, files, line in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                code, out = self.check(files)
                self.assertEqual(code, 1, out)
                self.assertIn(line, out)

    def test_a_name_counts_for_the_class_it_is_called_on(self):
        # Two classes with a Commit and a Progress each: the product calls the file's Commit and the
        # loop's Progress, never the manager's; a test calls the manager's Progress.
        classes = {
            'io/file.h': 'class File {\npublic:\n    bool Commit();\n};\n',
            'io/file.cpp': '#include "io/file.h"\nbool File::Commit() { return true; }\n',
            'project/manager.h': 'class Manager {\npublic:\n    void Commit();\n    int Progress() const;\n'
                                 '    void OnTimer();\n    int unread_ = 0;\n    int written_ = 0;\n    int probed_ = 0;\n};\n',
            'project/manager.cpp': '#include "project/manager.h"\nvoid Manager::Commit() {}\n'
                                   'int Manager::Progress() const { return 1; }\nvoid Manager::OnTimer() { written_ = 2; probed_ = 3; }\n',
            'workbench/loop.h': 'class Loop {\npublic:\n    int Progress() const;\n    void Step();\n};\n',
            'workbench/loop.cpp': '#include "workbench/loop.h"\n#include "io/file.h"\n#include "project/manager.h"\n'
                                  'int Loop::Progress() const { return 2; }\n'
                                  'void Loop::Step() {\n    File file;\n    file.Commit();\n    Progress();\n}\n'
                                  'int Run(Loop& loop) { loop.Step(); return 0; }\n',
            'workbench/main.cpp': 'class Loop;\nint Run(Loop& loop);\nint Start(Loop& loop) { return Run(loop); }\n',
            'tests/manager_test.cpp': '#include "project/manager.h"\n'
                                      'int Probe(Manager& m) { m.OnTimer(); return m.Progress() + m.probed_; }\n',
        }
        code, out = self.check(classes)
        self.assertEqual(code, 1, out)
        for line in ['project/manager.cpp: Manager::Commit\n', 'project/manager.h: Manager::unread_\n',
                     'project/manager.h: Manager::written_ (written, never read)',
                     'project/manager.cpp: Manager::Progress (called only by tests)',
                     'project/manager.cpp: Manager::OnTimer (called only by tests)',
                     'project/manager.h: Manager::probed_ (called only by tests)']:
            self.assertIn(line, out)
        for used in ['File::Commit', 'Loop::Progress', 'Loop::Step']:
            self.assertNotIn(used, out)

    def test_a_constructor_and_a_destructor_are_their_class_members(self):
        # Their bodies call M's Helper and Other, not N's; the initializers write init_, which nothing
        # reads, and read_, which Get reads.
        code, out = self.check({
            'engine/m.h': 'class M {\npublic:\n    M(int a);\n    ~M();\n    int Get() const;\nprivate:\n'
                          '    void Helper();\n    int Other() const;\n    int init_;\n    int read_;\n};\n',
            'engine/m.cpp': '#include "engine/m.h"\n#include <functional>\n'
                            'M::M(int a) : init_(a), read_{a} {\n    std::function<void()> f = [this] { Helper(); };\n'
                            '    f();\n}\nM::~M() {\n    Other();\n}\nint M::Get() const { return read_; }\n'
                            'void M::Helper() {}\nint M::Other() const { return 1; }\n',
            'engine/n.cpp': 'struct N {\n    void Helper();\n    int Other() const;\n};\n'
                            'void N::Helper() {}\nint N::Other() const { return 0; }\n',
            'engine/main.cpp': '#include "engine/m.h"\nint Caller();\nint main() { M m(1); return m.Get() + Caller(); }\n',
        })
        self.assertEqual(code, 1, out)
        for line in ['engine/n.cpp: N::Helper\n', 'engine/n.cpp: N::Other\n', 'engine/m.h: M::init_ (written, never read)']:
            self.assertIn(line, out)
        for used in ['M::Helper', 'M::Other', 'M::read_']:
            self.assertNotIn(used, out)

    def test_a_dereference_or_a_comparison_declares_no_variable(self):
        # `*manager` and `a > manager` use the member; its type still says whose Undo is called.
        code, out = self.check({
            'project/doc.h': 'class Manager {\npublic:\n    bool Undo();\n};\nclass Other {\npublic:\n    bool Undo();\n};\n'
                             'class Doc {\npublic:\n    int Go();\n    Manager* manager = nullptr;\n};\n',
            'project/doc.cpp': '#include "project/doc.h"\nbool Manager::Undo() { return true; }\n'
                               'bool Other::Undo() { return false; }\n'
                               'int Doc::Go() {\n    Manager& m = *manager;\n    int a = 1;\n    bool b = a > manager;\n'
                               '    return manager->Undo() + b + int(&m == manager);\n}\n',
            'project/main.cpp': '#include "project/doc.h"\nint main() { Doc d; return d.Go(); }\n',
        })
        self.assertEqual(code, 1, out)
        self.assertIn('project/doc.cpp: Other::Undo\n', out)
        self.assertNotIn('Manager::Undo', out)

    def test_calls_through_a_base_this_or_an_unknown_object_count(self):
        code, out = self.check({
            'engine/shape.h': 'class Shape {\npublic:\n    virtual int Area() const;\n    int Side() const;\n};\n'
                              'class Square : public Shape {\npublic:\n    int Area() const override;\n'
                              '    int Twice() const { return this->Side() * 2; }\n};\n'
                              'class Box {\npublic:\n    int Side() const;\n};\n',
            'engine/shape.cpp': '#include "engine/shape.h"\nint Shape::Area() const { return 0; }\n'
                                'int Shape::Side() const { return 1; }\nint Square::Area() const { return 1; }\n'
                                'int Box::Side() const { return 2; }\n'
                                'Box* Made();\nint Sum(const Square& s) { return s.Area() + s.Twice() + Made()->Side(); }\n'
                                'int Total() { return Sum(Square()); }\n',
            'engine/main.cpp': 'int Caller();\nint Total();\nint main() { return Caller() + Total(); }\n',
        })
        self.assertEqual(code, 0, out)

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

    def test_a_seam_passes_its_own_class_member_only(self):
        # Two classes' Count, both called only by a test: naming one a seam leaves the other listed,
        # and the bare word is no seam of either.
        counted = {'engine/z.h': 'struct Z {\n    int Count() const;\n};\nstruct W {\n    int Count() const;\n};\n',
                   'engine/z.cpp': '#include "engine/z.h"\nint Z::Count() const { return 0; }\n'
                                   'int W::Count() const { return 1; }\n',
                   'tests/z_test.cpp': '#include "engine/z.h"\nint Probe(const Z& z, const W& w) '
                                       '{ return z.Count() + w.Count(); }\n'}
        cases = [
            ('the class named', 'Z::Count', ['engine/z.cpp: W::Count (called only by tests)'],
             ['Z::Count (called only by tests)']),
            ('the bare word', 'Count', ['engine/z.cpp: W::Count (called only by tests)',
                                        'engine/z.cpp: Z::Count (called only by tests)',
                                        'Count: named a seam, but not a product function'], []),
        ]
        for what, seams, listed, passed in cases:
            with self.subTest(what):
                code, out = self.check(counted, seams=seams)
                self.assertEqual(code, 1, out)
                for line in listed:
                    self.assertIn(line, out)
                for line in passed:
                    self.assertNotIn(line, out)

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
            'project/step.h': 'class OZO_Base {\npublic:\n    enum Kind { kPlain, kRun };\n    void Reset();\n};\n'
                              'class OZO_Step : public OZO_Base {\npublic:\n    int Run(int code);\n};\n'
                              'class OZO_Log {\npublic:\n    void Execute();\n};\n',
            'project/step.cpp': '#include "project/step.h"\nint OZO_Step::Run(int code) { return code; }\n',
            'workbench/loop.cpp': '// OnRunSteps ran every step at once.\n'
                                  'void OnRunStep() {}\nconst char* Folder() { return getenv("OZO_RUN_FOLDER"); }\n',
        })

    def tearDown(self):
        self.dir.cleanup()

    def check(self, text):
        write(self.root, {'project/README.md': text})
        return run('readme_names.py', self.root, 'project/README.md')

    def test_names_that_exist_pass(self):
        code, out = self.check('`OZO_Step::Run(45)` (`project/step.cpp`, declared in `step.h`, `step.h/.cpp`) is '
                               'called by `OnRunStep` (`workbench/loop.cpp`, `loop.cpp`); the text `a - b` is no name; '
                               '`OZO_Step::Reset` and `OZO_Step::kRun` are its base\'s, `OZO_Base::Kind` its enum, '
                               '`OZO_Log::Execute` the log\'s; `cells.ozj` is an example; `OZO_RUN_FOLDER` a variable it reads.\n')
        self.assertEqual(code, 0, out)

    def test_every_readme_is_read_without_arguments(self):
        write(self.root, {'project/README.md': '`OZO_Step::Run`\n', 'workbench/README.md': '`OZO_Log::Run`\n'})
        code, out = run('readme_names.py', self.root)
        self.assertEqual(code, 1, out)
        self.assertIn('workbench/README.md: `OZO_Log::Run` names nothing that exists', out)
        self.assertNotIn('project/README.md', out)

    def test_names_that_are_gone_fail(self):
        cases = [
            ('a file moved', '`workbench/run.cpp`', 'workbench/run.cpp'),
            ('a file name alone', '`step_loop.h`', 'step_loop.h'),
            ('a method renamed', '`OZO_Step::RunStep`', 'OZO_Step::RunStep'),
            ('a class renamed', '`OZO_Stage::Run`', 'OZO_Stage::Run'),
            ('a member of another class', '`OZO_Step::Execute`', 'OZO_Step::Execute'),
            ('a member of a derived class asked of its base', '`OZO_Base::Run`', 'OZO_Base::Run'),
            ('one of a header and source pair gone', '`step.h/.cpp` and `loop.h/.cpp`', 'loop.h/.cpp'),
            ('a function removed, though a comment names it', '`OnRunSteps()`', 'OnRunSteps()'),
            ('a parameter asked of the class', '`OZO_Step::code`', 'OZO_Step::code'),
        ]
        for what, text, name in cases:
            with self.subTest(what):
                code, out = self.check(f'The step: {text}, then `OnRunStep`.\n')
                self.assertEqual(code, 1, out)
                self.assertIn(f'`{name}` names nothing that exists', out)
                self.assertNotIn('`OnRunStep`', out)


if __name__ == '__main__':
    unittest.main()
