#!/usr/bin/env python3
"""Test of the long-function lister on small sources: which bodies it finds, their names and their lengths.

The cases are the constructs a brace counter gets wrong most easily: braces inside literals, comments and
preprocessor lines, a constructor's braced member initialisers, data tables and lambdas at namespace scope,
member functions inside classes, and the ways a declaration may end before its body.
Usage: long_functions_test.py path/to/long_functions.py
"""
import os
import sys
import unittest

SCRIPT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "tools/long_functions.py")
sys.dont_write_bytecode = True  # nothing written beside the script
sys.path.insert(0, os.path.dirname(SCRIPT))
import long_functions as lf  # noqa: E402


def found(source):
    """(name, lines) of every function body the lister finds in source, in order of their closing braces."""
    return [(name, lines) for lines, _, name in lf.scan("case.cpp", source)]


# (what the case shows, source, expected (name, lines) in order of the closing braces)
CASES = [
    ("a free function counts from its declaration to its closing brace",
     "int f(int a,\n      int b) {\n  return a + b;\n}\n", [("f", 4)]),
    ("braces in literals, comments and preprocessor lines are no braces",
     'void g() {\n  const char* s = "{{";\n  char c = \'{\';\n  // }\n  /* } */\n#define OPEN {\n'
     '  auto r = R"x(})x";\n  int n = 1\'000;\n}\n', [("g", 9)]),
    ("a constructor's braced member initialisers belong to its declaration",
     "A::A(int x)\n    : b_{x},\n      c_{1, 2} {\n  Init();\n}\n", [("A::A", 5)]),
    ("data tables and lambdas at namespace scope are no functions",
     "const int kTable[] = {1, 2, {3}};\nauto kLambda = [](int x) {\n  return x;\n};\n"
     "static const bool kDone = Register([] { return true; });\n", []),
    ("member functions inside classes and namespaces count; a local class counts towards its function",
     "namespace n {\nclass alignas(8) C : public B {\n public:\n  void m() const override {\n    struct L {\n"
     "      void in() {}\n    };\n  }\n  std::function<void(int)> f_{};\n  int x_{0};\n};\n}  // namespace n\n",
     [("m", 5)]),
    ("templates (counted after their head), trailing return types, noexcept, operators",
     "template <typename T>\nT id(T v) noexcept {\n  return v;\n}\nauto h() -> std::vector<int> {\n  return {};\n}\n"
     "bool operator==(const A& a, const A& b) {\n  return true;\n}\nint C::operator()(int a) {\n  return a;\n}\n",
     [("id", 3), ("h", 3), ("operator==", 3), ("C::operator()", 3)]),
    ("extern blocks and enums open no function; a test macro's body does",
     'extern "C" {\nvoid c_api() {\n}\n}\nenum class E : int { kA, kB };\nTEST(Suite, Name) {\n  EXPECT_TRUE(true);\n}\n',
     [("c_api", 2), ("TEST(Suite, Name)", 3)]),
]


class LongFunctionsTest(unittest.TestCase):
    def test_cases(self):
        for what, source, expected in CASES:
            with self.subTest(what):
                self.assertEqual(found(source), expected)

    def test_limit_and_check(self):
        import subprocess
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "long.cpp"), "w") as f:
                # 100 lines: at the limit, not over it.
                f.write("void Long() {\n" + "  Step();\n" * 98 + "}\nvoid Short() {\n}\n")
            run = lambda *args: subprocess.run([sys.executable, SCRIPT, *args, folder], capture_output=True, text=True)
            over = run("--check")
            self.assertEqual(over.returncode, 0, over.stderr)
            self.assertEqual(over.stdout, "")
            with open(os.path.join(folder, "long.cpp"), "a") as f:
                f.write("void Longer() {\n" + "  Step();\n" * 100 + "}\n")
            over = run("--check")
            self.assertEqual(over.returncode, 1)
            self.assertRegex(over.stdout, r"^\s+102  .*long\.cpp:103  Longer\n$")
            self.assertEqual(run("--check", "--limit", "200").returncode, 0)


if __name__ == "__main__":
    unittest.main()
