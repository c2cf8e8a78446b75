#!/usr/bin/env python3
"""Checks the layering of the libraries under src/ by reading their #include lines and calls.

Each folder under src/ is one library with a place in LAYERS. A file may include headers of its own folder and
of folders earlier in the list; a folder outside the list is an error, so a new library must be given its place
here. Only platform may talk to the operating system: everywhere else the POSIX headers, <filesystem> and the
direct file-system calls are refused. Folders that keep Qt out entirely must not include a Qt header nor name
Qt's types and macros (which a header of theirs could otherwise bring in unseen), and platform keeps Qt out of its
headers (it may use QtCore inside its implementation files only). A Qt-free folder includes only headers of
Qt-free folders and platform: a higher layer's header could bring Qt in unseen. A project header is named from
src/ in double quotes ("core/x.h"): a layer's header in angle brackets or a path that climbs out with "../"
would escape the layer rules. Files are read and written, and programs started, through platform only: the C++
file streams and Qt's file and process classes are refused elsewhere too.

Usage: check_layers.py [SRC_DIR]   (default: the src/ folder beside this script's folder)
Prints one line per violation ("file:line: message") and exits 1 when there is any, 0 otherwise.
"""
import bisect
import os
import re
import sys

# Lowest first. A folder may include only itself and folders before it.
LAYERS = [
    "platform",
    "text",
    "textbuffer",
    "pattern",
    "primitives",
    "model",
    "core",
    "convert",
    "converters",
    "managers",
    "editor",
    "editorfeatures",
    "editorviews",
    "editorservices",
    "windowbase",
    "panels",
    "mainwindow",
    "forum",
    "programs",
]

# The folder that may call the operating system.
OS_FOLDER = "platform"

# Folders whose code keeps Qt out entirely (platform may use QtCore inside its implementation).
QT_FREE = {
    "text", "textbuffer", "pattern", "primitives", "model", "core", "convert", "converters", "managers", "editorfeatures"
}

# A Qt header: <QString>, <QtCore/QString>, "QtWidgets", and the lower-case compatibility headers (<qstring.h>).
QT_HEADER = re.compile(r"^(Q[A-Za-z]|q(?!uadmath)[a-z0-9]+\.h$)")
# Qt's macros and its most common types, looked for in code outside comments and strings.
QT_NAMES = re.compile(
    r"\b(Q_OBJECT|Q_GADGET|Q_SIGNALS|Q_SLOTS|Q_EMIT|Q_PROPERTY|Q_INVOKABLE|QT_BEGIN_NAMESPACE|QString|QStringList|"
    r"QObject|QByteArray|QWidget|QVariant|QList|QVector|QHash|QMap|QCoreApplication|QApplication|QAction)\b"
)

# Qt's classes that read or write files or start programs: the window layers go through platform for those, so
# that the one safe writer and the one way of starting programs serve every layer.
QT_OS_CLASSES = re.compile(r"\b(QFile|QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|QProcess)\b")
QT_OS_HEADER = re.compile(r"^(?:Qt\w+/)?(QFile|QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|QProcess)$")
# The C++ streams that open files by name.
FILE_STREAM_HEADER = re.compile(r"^fstream$")
FILE_STREAM_NAMES = re.compile(r"\bstd::(?:basic_)?(?:i|o)?fstream\b|\bstd::(?:basic_)?filebuf\b")

# Headers that give direct access to the operating system.
BANNED_HEADERS = re.compile(
    r"^(unistd\.h|sys/.*|dirent\.h|filesystem|fcntl\.h|pwd\.h|grp\.h|dlfcn\.h|spawn\.h|poll\.h|"
    r"termios\.h|utime\.h|glob\.h|fnmatch\.h|mntent\.h|signal\.h|csignal|linux/.*|windows\.h|io\.h|direct\.h|"
    # threads, names and the network below what platform offers
    r"pthread\.h|sched\.h|semaphore\.h|mqueue\.h|netinet/.*|arpa/.*|netdb\.h|ifaddrs\.h|net/.*|syslog\.h|"
    r"ftw\.h|fts\.h|wordexp\.h|execinfo\.h)$"
)

# Calls of the C library and POSIX that reach the file system or the process; a call counts when it stands
# alone or after "::" or "std::" (not as a member, "x.rename(...)", nor as part of a longer name).
BANNED_CALLS = [
    "access", "faccessat", "stat", "lstat", "fstat", "fstatat", "statfs", "statvfs",
    "symlink", "readlink", "link", "rename", "renameat", "unlink", "unlinkat", "rmdir", "mkdir", "mkdtemp",
    "mkstemp", "opendir", "fdopendir", "readdir", "closedir", "realpath", "chmod", "fchmod", "chown",
    "truncate", "ftruncate", "utime", "utimes", "utimensat", "getcwd", "chdir", "fopen", "freopen",
    "popen", "system", "fork", "execv", "execvp", "execve", "posix_spawn", "getenv", "setenv", "dup2",
    "flock", "fcntl", "inotify_init", "inotify_init1",
    # descriptors, sockets, memory maps and processes, by names nothing else in the tree uses
    "openat", "creat", "pread", "pwrite", "lseek", "fsync", "fdatasync", "socketpair", "accept4", "sendmsg",
    "recvmsg", "mmap", "munmap", "waitpid", "pipe2", "dup3", "ppoll", "epoll_wait", "epoll_create1", "ioctl",
    "eventfd", "signalfd", "getsockopt", "setsockopt",
    # temporary files, programs, libraries, signals and threads of the C library, and the name service
    "tmpfile", "tmpnam", "mkfifo", "mknod", "vfork", "execl", "execlp", "execle", "dlopen", "dlsym", "sigaction",
    "prctl", "pthread_create", "pthread_kill", "getaddrinfo",
]
CALL_RE = re.compile(r"(?<![\w.>:])(?:(?:::|std::)[^\S\n]*)?(?<![\w.>])(" + "|".join(BANNED_CALLS) + r")[^\S\n]*\(")
# System calls whose names are common words that classes here and Qt use for members of their own (open, read,
# write, close, connect, ...): refused when called as the global function, "::close(fd)", the only way such a
# call compiles in a member of a class that has its own.
GLOBAL_CALLS = [
    "open", "read", "write", "close", "socket", "connect", "bind", "listen", "accept", "send", "recv", "kill",
    "pipe", "dup", "poll", "select", "remove",
]
# The names of both call patterns before "(", in any context: a cheap first pass that finds the lines to check.
NAME_CALL_RE = re.compile(r"(?:" + "|".join(BANNED_CALLS + GLOBAL_CALLS) + r")[^\S\n]*\(")
GLOBAL_CALL_RE = re.compile(r"(?<![\w.>:])::[^\S\n]*(" + "|".join(GLOBAL_CALLS) + r")[^\S\n]*\(")
# The one system header that a platform header seen by other folders may pass on: it declares types (pid_t,
# mode_t, off_t), no calls.
TYPES_ONLY_HEADERS = {"sys/types.h"}
STD_FILESYSTEM_RE = re.compile(r"\bstd::filesystem\b")

INCLUDE_RE = re.compile(r'^[^\S\n]*#[^\S\n]*include[^\S\n]*([<"])([^>"\n]+)[>"]', re.M)
SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".inc")


# Comments, raw strings (from their quote on), string and character literals, in the order a reader meets them.
# A literal ends at its quote or at the line's end; a comment or raw string left open runs to the end of the text.
LITERAL_RE = re.compile(
    r'//[^\n]*'
    r'|/\*.*?(?:\*/|\Z)'
    r'|(?<=R)"([^(\s]*)\(.*?(?:\)\1"|\Z)'
    r'|"(?:\\.|[^"\\\n])*"?'
    r"|'(?:\\.|[^'\\\n])*'?",
    re.S)
NOT_LINE_BREAK_RE = re.compile(r"[^\n]")


def _blank(m):
    s = m.group(0)
    return " " * len(s) if "\n" not in s else NOT_LINE_BREAK_RE.sub(" ", s)


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked (line breaks kept)."""
    return LITERAL_RE.sub(_blank, text)


class _Lines:
    """Line numbers and lines of a text, found from match positions (the files are searched whole, not line by
    line, which keeps the check fast enough to run on every test)."""

    def __init__(self, text):
        self.text = text
        self.breaks = [m.start() for m in re.finditer("\n", text)]

    def number(self, pos):
        return bisect.bisect_right(self.breaks, pos - 1) + 1

    def is_directive(self, pos):
        start = self.text.rfind("\n", 0, pos) + 1
        return self.text[start:pos].lstrip().startswith("#")


def candidate_call_lines(code):
    """The spans of the lines where a name of the banned calls stands before "(": the call patterns, whose
    look-behinds and long alternations are slow to try at every position, run only there. A call never spans
    lines, so the matches are the same as over the whole text."""
    spans = []
    last = -1
    for m in NAME_CALL_RE.finditer(code):
        if m.start() < last:
            continue
        start = code.rfind("\n", 0, m.start()) + 1
        end = code.find("\n", m.end())
        last = len(code) if end < 0 else end
        spans.append((start, last))
    return spans


def check_file(path, folder, rank, problems, rel):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    lines = _Lines(text)
    for m in INCLUDE_RE.finditer(text):
        number = lines.number(m.start())
        kind, name = m.group(1), m.group(2)
        if kind == '"' and (name.startswith("../") or "/../" in name):
            problems.append(f"{rel}:{number}: {folder} includes {name} by a path that climbs out of its folder; "
                            f"name a project header from src/")
            continue
        target = name.split("/", 1)[0] if "/" in name else None
        if target in LAYERS:
            if kind == "<":
                problems.append(f"{rel}:{number}: {folder} includes the project header <{name}> in angle "
                                f"brackets; name it in double quotes")
            if LAYERS.index(target) > rank:
                problems.append(f"{rel}:{number}: {folder} includes {name} from the higher layer {target}")
            elif folder in QT_FREE and target not in QT_FREE and target != OS_FOLDER:
                problems.append(f"{rel}:{number}: {folder} includes {name} of {target}, a layer with Qt; "
                                f"this layer keeps Qt out")
            continue
        if folder != OS_FOLDER and FILE_STREAM_HEADER.match(name):
            problems.append(f"{rel}:{number}: {folder} includes <{name}>; files are opened through platform only")
        if folder != OS_FOLDER and QT_OS_HEADER.match(name):
            problems.append(f"{rel}:{number}: {folder} includes <{name}>; files and programs go through platform "
                            f"only")
        if folder != OS_FOLDER and BANNED_HEADERS.match(name):
            problems.append(f"{rel}:{number}: {folder} includes the system header <{name}>; only platform may")
        if folder in QT_FREE and QT_HEADER.match(name):
            problems.append(f"{rel}:{number}: {folder} includes the Qt header <{name}>; this layer keeps Qt out")
        if folder == OS_FOLDER and not path.endswith((".cpp", ".cc")) and QT_HEADER.match(name):
            problems.append(f"{rel}:{number}: a platform header includes the Qt header <{name}>; "
                            f"platform may use QtCore inside its .cpp files only")
    if folder == OS_FOLDER:
        return
    code = strip_comments_and_strings(text)
    lines = _Lines(code)
    if folder in QT_FREE:
        seen = set()
        for m in QT_NAMES.finditer(code):
            number = lines.number(m.start())
            if number not in seen and not lines.is_directive(m.start()):
                seen.add(number)
                problems.append(f"{rel}:{number}: {folder} uses the Qt name {m.group(1)}; this layer keeps Qt out")
    found = []
    for start, end in candidate_call_lines(code):
        for m in list(CALL_RE.finditer(code, start, end)) + list(GLOBAL_CALL_RE.finditer(code, start, end)):
            if not lines.is_directive(m.start()):
                found.append((lines.number(m.start()), 0, f"calls {m.group(1)}() directly"))
    for names, what in ((FILE_STREAM_NAMES, "opens files with the C++ stream"),
                        (QT_OS_CLASSES, "uses Qt's class")):
        seen = set()
        for m in names.finditer(code):
            number = lines.number(m.start())
            if number not in seen and not lines.is_directive(m.start()):
                seen.add(number)
                found.append((number, 2, f"{what} {m.group(0)}"))
    seen = set()
    for m in STD_FILESYSTEM_RE.finditer(code):
        number = lines.number(m.start())
        if number not in seen and not lines.is_directive(m.start()):
            seen.add(number)
            found.append((number, 1, "uses std::filesystem"))
    for number, _, what in sorted(found, key=lambda f: (f[0], f[1])):
        problems.append(f"{rel}:{number}: {folder} {what}; only platform may")


def platform_headers_seen_outside(src):
    """The platform headers that a file of another folder includes, directly or through other platform headers:
    {header name ("platform/x.h"): the first outside file that brings it in}."""
    included = {}  # platform header -> platform headers it includes
    seen = {}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_EXTENSIONS):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                names = [m.group(2) for m in INCLUDE_RE.finditer(f.read()) if m.group(2).startswith("platform/")]
            if rel.startswith(OS_FOLDER + "/"):
                included[rel] = names
            else:
                for n in names:
                    seen.setdefault(n, rel)
    work = list(seen)
    while work:
        header = work.pop()
        for n in included.get(header, []):
            if n not in seen:
                seen[n] = seen[header]
                work.append(n)
    return seen


def check_platform_headers(src, problems):
    """A platform header that other folders see must not pass on a system header that declares system calls."""
    for header, user in sorted(platform_headers_seen_outside(src).items()):
        path = os.path.join(src, header)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = _Lines(text)
        for m in INCLUDE_RE.finditer(text):
            name = m.group(2)
            if m.group(1) == "<" and BANNED_HEADERS.match(name) and name not in TYPES_ONLY_HEADERS:
                rel = os.path.relpath(path, os.path.dirname(src))
                problems.append(f"{rel}:{lines.number(m.start())}: the platform header {header}, included by "
                                f"{user}, passes on the system header <{name}>; keep it in the .cpp file")


def check(src):
    problems = []
    check_platform_headers(src, problems)
    for folder in sorted(os.listdir(src)):
        full = os.path.join(src, folder)
        if not os.path.isdir(full):
            continue
        if folder not in LAYERS:
            problems.append(f"{folder}: a folder under src/ without a place in the layer list of {__file__}")
            continue
        rank = LAYERS.index(folder)
        for root, _, files in os.walk(full):
            for name in sorted(files):
                if name.endswith(SOURCE_EXTENSIONS):
                    path = os.path.join(root, name)
                    check_file(path, folder, rank, problems, os.path.relpath(path, os.path.dirname(src)))
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(here), "src")
    problems = check(src)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} layering problem(s): a folder may include only its own and lower layers "
              f"({', '.join(LAYERS)}), and only platform may call the operating system.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
