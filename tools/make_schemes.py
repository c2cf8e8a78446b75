#!/usr/bin/env python3
"""Writes the colouring schemes (.vqcscs, version 5) and navigation schemes (.vqfns, version 2) that ship with the
programs, into the folder given (default: schemes/ beside this tool's folder).

The files are line-based with counted blocks, which is easy to get wrong by hand; the schemes are described here
as tables and written in one place. Run it after changing a table and commit the files it writes.

Style numbers of the colouring schemes: 2 Internet link, 3 emphasis, 4 strong, 6 markup tag, 7 tag attribute,
8 attribute value, 9 comment, 10 documentation comment, 11 preprocessor, 12 reserved word, 13 function name,
14 variable name, 15 constant name, 16 character, 17 string, 19 integer, 20 floating point, 23 operator,
24 bracket, 26 section header, 32 code highlight.
"""
import os
import sys

AUTHOR = ("Tarvex 4", "", "")

# ---- Colouring schemes ----


class El:
    """A scheme element: a regular expression coloured in a style; Switch as written in the file (0 stay, 1 back
    to where the sub-scheme was entered from, n >= 2 sub-scheme n - 2, the file's first sub-scheme being 3)."""

    def __init__(self, name, regex, style, switch=0, ci=False, to_line_end=False):
        self.name, self.regex, self.style, self.switch, self.ci = name, regex, style, switch, ci
        self.to_line_end = to_line_end


class Sub:
    """A toggle sub-scheme with a plain-text style, entered and left by elements that switch."""

    def __init__(self, name, style, elements):
        self.name, self.style, self.elements = name, style, elements


def cscs_lines(name, masks, comments, elements, subs=(), pairs=(("(", ")"), ("[", "]"), ("{", "}"))):
    lines = []
    b = lambda v: lines.append("T" if v else "F")
    i = lambda v: lines.append(str(v))

    def block(texts):
        i(len(texts))
        lines.extend(texts)

    def regex(r):
        # A one-line expression that reads as a positive integer takes the counted form.
        if r.isdigit():
            block([r])
        else:
            lines.append(r)

    def element_list(els):
        i(len(els))
        for e in els:
            lines.extend([e.name, ""])
            regex(e.regex)
            b(e.ci)
            b(False)  # dot matches line breaks
            i(e.style)
            i(0)  # no click action
            lines.extend(["", ""])
            i(e.switch)
            b(False)  # spell-check
            b(False)  # free-spacing
            b(e.to_line_end)
            b(False)  # line colour from the target
            lines.extend(["", "", "", ""])
            b(False)
            lines.append("")

    lines += ["VQCSCS", "5", name, masks, AUTHOR[0], AUTHOR[1], AUTHOR[2], ""]
    b(True)  # selectable
    lines += ["", ""]  # scope texts
    block(comments)
    block([])  # example
    i(0)  # plain text style
    b(False)
    element_list(elements)
    i(len(pairs))
    for opening, closing in pairs:
        lines += [opening, closing]
        b(True)
        i(0)
    i(len(subs))
    for s in subs:
        lines.append(s.name)
        i(1)  # toggle
        i(s.style)
        b(False)
        i(0)  # no background style
        lines += ["", ""]
        element_list(s.elements)
    return lines


def words(*names):
    return r"\b(?:" + "|".join(names) + r")\b"


# Pieces shared by the C-like languages.
LINE_COMMENT = El("Comment", r"//[^\r\n]*", 9)
BLOCK_COMMENT = El("Block comment", r"/\*", 9, switch=3)
BLOCK_COMMENT_SUB = Sub("Block comment", 9, [El("Block comment end", r"\*/", 9, switch=1)])
DQ_STRING = El("String", r'"(?:[^"\\\r\n]|\\.)*"', 17)
SQ_CHAR = El("Character", r"'(?:[^'\\\r\n]|\\.)+'", 16)
SQ_STRING = El("String (single quotes)", r"'(?:[^'\\\r\n]|\\.)*'", 17)
FLOAT = El("Floating point number", r"\b\d[\d_']*\.\d[\d_']*(?:[eE][-+]?\d+)?[fFdDlLmM]?\b|\b\d+[eE][-+]?\d+\b", 20)
INTEGER = El("Integer number", r"\b(?:0[xX][0-9A-Fa-f_']+|0[bB][01_']+|\d[\d_']*)(?:[uU]?[lL]{0,2}|[lL]{0,2}[uU]?)\b", 19)
FUNCTION = El("Function name", r"\b[A-Za-z_]\w*(?=[ \t]*\()", 13)
OPERATOR = El("Operator", r"[-+*/%=<>!&|^~?:]+", 23)
BRACKET = El("Bracket", r"[{}()\[\]]", 24)

C_KEYWORDS = words("auto", "break", "case", "const", "continue", "default", "do", "else", "enum", "extern", "for",
                   "goto", "if", "inline", "register", "restrict", "return", "sizeof", "static", "struct", "switch",
                   "typedef", "union", "volatile", "while", "alignas", "alignof", "and", "asm", "bool", "catch",
                   "char", "char8_t", "char16_t", "char32_t", "class", "concept", "consteval", "constexpr",
                   "constinit", "const_cast", "co_await", "co_return", "co_yield", "decltype", "delete", "double",
                   "dynamic_cast", "explicit", "export", "false", "float", "friend", "int", "long", "mutable",
                   "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "override", "final",
                   "private", "protected", "public", "reinterpret_cast", "requires", "short", "signed",
                   "static_assert", "static_cast", "template", "this", "thread_local", "throw", "true", "try",
                   "typeid", "typename", "unsigned", "using", "virtual", "void", "wchar_t", "xor")


def c_like(keywords, extra_before=(), extra_after=(), char=SQ_CHAR):
    return ([LINE_COMMENT, BLOCK_COMMENT] + list(extra_before) + [DQ_STRING, char, El("Reserved word", keywords, 12)] +
            list(extra_after) + [FLOAT, INTEGER, FUNCTION, OPERATOR, BRACKET])


SCHEMES = {}

SCHEMES["c-cpp"] = ("C and C++", "*.c;*.h;*.cpp;*.cc;*.cxx;*.c++;*.hpp;*.hh;*.hxx;*.h++;*.inl;*.ipp",
                    c_like(C_KEYWORDS, extra_before=[El("Preprocessor statement", r"^[ \t]*#[ \t]*\w+", 11)],
                           extra_after=[El("Constant name", r"\b[A-Z][A-Z0-9_]{2,}\b", 15)]),
                    [BLOCK_COMMENT_SUB])

SCHEMES["java"] = ("Java", "*.java", c_like(words(
    "abstract", "assert", "boolean", "break", "byte", "case", "catch", "char", "class", "const", "continue",
    "default", "do", "double", "else", "enum", "extends", "final", "finally", "float", "for", "goto", "if",
    "implements", "import", "instanceof", "int", "interface", "long", "native", "new", "package", "private",
    "protected", "public", "record", "return", "sealed", "short", "static", "strictfp", "super", "switch",
    "synchronized", "this", "throw", "throws", "transient", "try", "var", "void", "volatile", "while", "yield",
    "true", "false", "null"), extra_before=[El("Annotation", r"@[A-Za-z_][\w.]*", 11)]), [BLOCK_COMMENT_SUB])

SCHEMES["csharp"] = ("C#", "*.cs;*.csx", c_like(words(
    "abstract", "as", "async", "await", "base", "bool", "break", "byte", "case", "catch", "char", "checked",
    "class", "const", "continue", "decimal", "default", "delegate", "do", "double", "else", "enum", "event",
    "explicit", "extern", "false", "finally", "fixed", "float", "for", "foreach", "get", "goto", "if", "implicit",
    "in", "init", "int", "interface", "internal", "is", "lock", "long", "namespace", "new", "null", "object",
    "operator", "out", "override", "params", "partial", "private", "protected", "public", "readonly", "record",
    "ref", "return", "sbyte", "sealed", "set", "short", "sizeof", "stackalloc", "static", "string", "struct",
    "switch", "this", "throw", "true", "try", "typeof", "uint", "ulong", "unchecked", "unsafe", "ushort", "using",
    "var", "virtual", "void", "volatile", "when", "where", "while", "yield"),
    extra_before=[El("Preprocessor statement", r"^[ \t]*#[ \t]*\w+", 11),
                  El("Verbatim string", r'@"(?:[^"]|"")*"', 17)]), [BLOCK_COMMENT_SUB])

SCHEMES["go"] = ("Go", "*.go", c_like(words(
    "break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough", "for", "func", "go",
    "goto", "if", "import", "interface", "map", "package", "range", "return", "select", "struct", "switch", "type",
    "var", "bool", "byte", "complex64", "complex128", "error", "float32", "float64", "int", "int8", "int16",
    "int32", "int64", "rune", "string", "uint", "uint8", "uint16", "uint32", "uint64", "uintptr", "true",
    "false", "iota", "nil"), extra_before=[El("Raw string", r"`[^`]*`", 17)]), [BLOCK_COMMENT_SUB])

SCHEMES["rust"] = ("Rust", "*.rs", [LINE_COMMENT, BLOCK_COMMENT, El("Attribute", r"#!?\[[^\]\r\n]*\]", 11),
                                    El("Raw string", r'\br?#*"[^"]*"#*', 17), DQ_STRING,
                                    El("Character", r"'(?:[^'\\\r\n]|\\.)'", 16),
                                    El("Lifetime", r"'[A-Za-z_]\w*\b", 14),
                                    El("Reserved word", words(
                                        "as", "async", "await", "break", "const", "continue", "crate", "dyn",
                                        "else", "enum", "extern", "false", "fn", "for", "if", "impl", "in", "let",
                                        "loop", "match", "mod", "move", "mut", "pub", "ref", "return", "self",
                                        "Self", "static", "struct", "super", "trait", "true", "type", "unsafe",
                                        "use", "where", "while", "bool", "char", "str", "i8", "i16", "i32", "i64",
                                        "i128", "isize", "u8", "u16", "u32", "u64", "u128", "usize", "f32",
                                        "f64"), 12),
                                    El("Macro", r"\b[A-Za-z_]\w*!", 11), FLOAT, INTEGER, FUNCTION, OPERATOR, BRACKET],
                   [BLOCK_COMMENT_SUB])

JS_KEYWORDS = words("async", "await", "break", "case", "catch", "class", "const", "continue", "debugger", "default",
                    "delete", "do", "else", "export", "extends", "finally", "for", "from", "function", "get", "if",
                    "import", "in", "instanceof", "let", "new", "of", "return", "set", "static", "super", "switch",
                    "this", "throw", "try", "typeof", "var", "void", "while", "with", "yield", "true", "false",
                    "null", "undefined", "NaN", "Infinity", "abstract", "any", "as", "boolean", "declare", "enum",
                    "implements", "interface", "keyof", "namespace", "never", "number", "private", "protected",
                    "public", "readonly", "string", "type", "unknown")
SCHEMES["javascript"] = ("JavaScript and TypeScript", "*.js;*.mjs;*.cjs;*.jsx;*.ts;*.mts;*.cts;*.tsx",
                         [LINE_COMMENT, BLOCK_COMMENT, El("Template string", r"`(?:[^`\\]|\\.)*`", 17), DQ_STRING,
                          SQ_STRING, El("Reserved word", JS_KEYWORDS, 12), FLOAT, INTEGER, FUNCTION, OPERATOR,
                          BRACKET], [BLOCK_COMMENT_SUB])

SCHEMES["python"] = ("Python", "*.py;*.pyw;*.pyi", [
    El("Comment", r"#[^\r\n]*", 9),
    El("Long string", r'[rRbBuUfF]{0,2}"""', 17, switch=3),
    El("Long string (single quotes)", r"[rRbBuUfF]{0,2}'''", 17, switch=4),
    El("String", r'[rRbBuUfF]{0,2}"(?:[^"\\\r\n]|\\.)*"', 17),
    El("String (single quotes)", r"[rRbBuUfF]{0,2}'(?:[^'\\\r\n]|\\.)*'", 17),
    El("Decorator", r"^[ \t]*@[\w.]+", 11),
    El("Reserved word", words("and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del",
                              "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in",
                              "is", "lambda", "match", "case", "nonlocal", "not", "or", "pass", "raise", "return",
                              "try", "while", "with", "yield"), 12),
    El("Constant name", words("True", "False", "None", "NotImplemented", "Ellipsis", "__name__", "__file__"), 15),
    El("Variable name", words("self", "cls"), 14),
    El("Floating point number", r"\b\d[\d_]*\.\d[\d_]*(?:[eE][-+]?\d+)?j?\b|\b\d+[eE][-+]?\d+j?\b", 20),
    El("Integer number", r"\b(?:0[xX][0-9A-Fa-f_]+|0[oO][0-7_]+|0[bB][01_]+|\d[\d_]*)[jJ]?\b", 19),
    FUNCTION, OPERATOR, BRACKET], [
    Sub("Long string", 17, [El("Long string end", r'"""', 17, switch=1)]),
    Sub("Long string (single quotes)", 17, [El("Long string end", r"'''", 17, switch=1)])])

SHELL_VARIABLE = El("Variable name", r"\$(?:\{[^}\r\n]*\}|[A-Za-z_]\w*|[0-9#?@*$!-])", 14)
SCHEMES["shell"] = ("Shell script", "*.sh;*.bash;*.zsh;*.ksh;*.bashrc;*.profile;*.bash_profile;configure", [
    SHELL_VARIABLE,
    El("Comment", r"(?:^|(?<=[ \t;|&(]))#[^\r\n]*", 9),
    # A double-quoted string is a sub-scheme of its own: the variables in it are coloured too.
    El("String", r'"', 17, switch=3),
    El("String (single quotes)", r"'[^'\r\n]*'", 17),
    El("Command substitution", r"\$\(|`", 11),
    El("Reserved word", words("if", "then", "else", "elif", "fi", "for", "while", "until", "do", "done", "case",
                              "esac", "in", "function", "select", "return", "local", "export", "readonly",
                              "declare", "typeset", "unset", "shift", "break", "continue", "exit", "source",
                              "trap", "set", "eval", "exec", "echo", "printf", "read", "test", "true", "false"), 12),
    El("Option", r"(?<=[ \t])--?[A-Za-z][\w-]*", 7),
    El("Integer number", r"\b\d+\b", 19),
    El("Function name", r"\b[A-Za-z_][\w-]*(?=[ \t]*\(\))", 13),
    El("Operator", r"&&|\|\||;;|[|&;<>!=]+", 23),
    BRACKET], [Sub("String", 17, [El("Escaped character", r"\\.", 16), SHELL_VARIABLE,
                                  El("Command substitution", r"\$\(|`", 11), El("String end", r'"', 17, switch=1)])])

SCHEMES["perl"] = ("Perl", "*.pl;*.pm;*.t;*.psgi", [
    El("Documentation", r"^=[A-Za-z]\w*", 10, switch=3),
    El("Variable name", r"[$@%]\{?\^?[A-Za-z_][\w:]*\}?|\$[0-9&`'+!@/\\,;.]", 14),
    El("Comment", r"#[^\r\n]*", 9),
    El("String", r'"(?:[^"\\\r\n]|\\.)*"', 17),
    El("String (single quotes)", r"'(?:[^'\\\r\n]|\\.)*'", 17),
    El("Pattern", r"(?<![\w$@%)\]])(?:m|qr|s|tr|y)?/(?:[^/\\\r\n]|\\.)+/(?:(?:[^/\\\r\n]|\\.)*/)?[a-z]*", 18),
    El("Reserved word", words("my", "our", "local", "sub", "package", "use", "no", "require", "if", "elsif",
                              "else", "unless", "while", "until", "for", "foreach", "do", "last", "next", "redo",
                              "return", "and", "or", "not", "eq", "ne", "lt", "gt", "le", "ge", "cmp", "qw", "undef",
                              "defined", "print", "say", "die", "warn", "BEGIN", "END", "__END__", "__DATA__"), 12),
    FLOAT, INTEGER, FUNCTION, OPERATOR, BRACKET],
    [Sub("Documentation", 10, [El("Documentation end", r"^=cut\b[^\r\n]*", 10, switch=1)])])

SCHEMES["sql"] = ("SQL", "*.sql;*.ddl;*.dml", [
    El("Comment", r"--[^\r\n]*", 9),
    BLOCK_COMMENT,
    El("String", r"'(?:[^']|'')*'", 17),
    El("Quoted name", r'"[^"\r\n]*"|`[^`\r\n]*`|\[[^\]\r\n]*\]', 14),
    El("Reserved word", words(
        "add", "all", "alter", "and", "any", "as", "asc", "begin", "between", "by", "case", "check", "column",
        "commit", "constraint", "create", "cross", "database", "default", "delete", "desc", "distinct", "drop",
        "else", "end", "exists", "foreign", "from", "full", "grant", "group", "having", "if", "in", "index", "inner",
        "insert", "into", "is", "join", "key", "left", "like", "limit", "not", "null", "offset", "on", "or",
        "order", "outer", "primary", "references", "returning", "revoke", "right", "rollback", "select", "set",
        "table", "then", "transaction", "truncate", "union", "unique", "update", "values", "view", "when", "where",
        "with", "int", "integer", "bigint", "smallint", "varchar", "char", "text", "date", "timestamp", "boolean",
        "decimal", "numeric", "real", "float", "true", "false"), 12, ci=True),
    El("Floating point number", r"\b\d+\.\d+(?:[eE][-+]?\d+)?\b", 20),
    El("Integer number", r"\b\d+\b", 19),
    FUNCTION,
    El("Operator", r"[-+*/%=<>!|]+", 23),
    El("Bracket", r"[()]", 24)], [BLOCK_COMMENT_SUB])

# Markup: a tag switches into the tag's sub-scheme, whose "/>" or ">" switches back.
MARKUP_COMMENT = El("Comment", r"<!--", 9, switch=3)
MARKUP_COMMENT_SUB = Sub("Comment", 9, [El("Comment end", r"-->", 9, switch=1)])
MARKUP_TAG_SUB = Sub("Tag", 0, [
    El("Tag end", r"/?>", 6, switch=1),
    El("Attribute value", r'"[^"]*"|\'[^\']*\'', 8),
    El("Attribute", r"[A-Za-z_:][\w:.-]*", 7),
    El("Equals sign", r"=", 23)])
ENTITY = El("Character reference", r"&(?:#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z][A-Za-z0-9]*);", 16)

SCHEMES["html"] = ("HTML", "*.html;*.htm;*.xhtml;*.shtml", [
    MARKUP_COMMENT,
    El("Document type", r"<![A-Za-z][^>]*>", 11),
    El("Tag", r"</?[A-Za-z][\w:.-]*", 6, switch=4),
    ENTITY], [MARKUP_COMMENT_SUB, MARKUP_TAG_SUB], ())

SCHEMES["xml"] = ("XML", "*.xml;*.xsd;*.xsl;*.xslt;*.svg;*.rss;*.atom;*.plist;*.csproj;*.vcxproj;*.props;*.config;"
                  "*.xaml;*.ui;*.qrc;*.gpx;*.kml", [
                      MARKUP_COMMENT,
                      El("Character data", r"<!\[CDATA\[", 11, switch=5),
                      El("Processing instruction", r"<\?[^?]*\?>", 11),
                      El("Document type", r"<![A-Za-z][^>]*>", 11),
                      El("Tag", r"</?[A-Za-z_][\w:.-]*", 6, switch=4),
                      ENTITY], [MARKUP_COMMENT_SUB, MARKUP_TAG_SUB,
                                Sub("Character data", 17, [El("Character data end", r"\]\]>", 11, switch=1)])], ())

SCHEMES["css"] = ("CSS", "*.css;*.scss;*.less", [
    BLOCK_COMMENT,
    El("String", r'"(?:[^"\\\r\n]|\\.)*"|\'(?:[^\'\\\r\n]|\\.)*\'', 17),
    El("At-rule", r"@[A-Za-z-]+", 11),
    El("Important", r"!important\b", 12),
    El("Colour", r"#[0-9A-Fa-f]{3,8}\b(?![\w-]*[ \t]*[{,])", 15),
    El("Property", r"\b[A-Za-z-]+(?=[ \t]*:[^:])", 7),
    El("Number", r"-?(?:\d+\.?\d*|\.\d+)(?:px|em|rem|ex|ch|vh|vw|vmin|vmax|pt|pc|cm|mm|in|deg|rad|turn|s|ms|fr|%)?\b%?",
       19),
    El("Selector", r"[.#][A-Za-z_-][\w-]*|::?[A-Za-z-]+", 6),
    El("Function name", r"\b[A-Za-z-]+(?=\()", 13),
    El("Operator", r"[:;,>+~*=]", 23),
    El("Bracket", r"[{}()\[\]]", 24)], [BLOCK_COMMENT_SUB])

SCHEMES["json"] = ("JSON", "*.json;*.jsonc;*.json5;*.geojson;*.jsonl;*.webmanifest", [
    El("Comment", r"//[^\r\n]*", 9),
    BLOCK_COMMENT,
    El("Key", r'"(?:[^"\\\r\n]|\\.)*"(?=[ \t]*:)', 7),
    El("String", r'"(?:[^"\\\r\n]|\\.)*"', 17),
    El("Constant name", words("true", "false", "null"), 15),
    El("Number", r"-?\b\d+(?:\.\d+)?(?:[eE][-+]?\d+)?\b", 19),
    El("Operator", r"[:,]", 23),
    El("Bracket", r"[{}\[\]]", 24)], [BLOCK_COMMENT_SUB], (("{", "}"), ("[", "]")))

SCHEMES["yaml"] = ("YAML", "*.yaml;*.yml", [
    El("Comment", r"(?:^|(?<=[ \t]))#[^\r\n]*", 9),
    El("Document marker", r"^(?:---|\.\.\.)(?=[ \t\r\n]|$)", 26),
    El("Key", r"(?:^|(?<=[ \t-]))[A-Za-z_][\w .-]*?(?=[ \t]*:(?:[ \t]|$))", 7),
    El("String", r'"(?:[^"\\\r\n]|\\.)*"|\'(?:[^\'\r\n]|\'\')*\'', 17),
    El("Anchor or alias", r"[&*][\w-]+", 14),
    El("Tag", r"!![\w]+|![\w-]+", 11),
    El("Constant name", words("true", "false", "yes", "no", "on", "off", "null"), 15, ci=True),
    El("Number", r"(?<![\w.-])-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?\b", 19),
    El("Block scalar", r"[|>][-+]?(?=[ \t]*$)", 23),
    El("Operator", r"^[ \t]*-(?=[ \t])|:(?=[ \t]|$)", 23),
    El("Bracket", r"[{}\[\]]", 24)], (), (("{", "}"), ("[", "]")))

SCHEMES["ini"] = ("INI and configuration files", "*.ini;*.cfg;*.conf;*.inf;*.desktop;*.properties;*.reg;*.cnf", [
    El("Comment", r"^[ \t]*[;#][^\r\n]*", 9),
    El("Section header", r"^[ \t]*\[[^\]\r\n]*\]", 26),
    El("Key", r"^[ \t]*[^=;#\[\s][^=\r\n]*?(?=[ \t]*[=:])", 7),
    El("String", r'"[^"\r\n]*"', 17),
    El("Constant name", words("true", "false", "yes", "no", "on", "off"), 15, ci=True),
    El("Number", r"\b\d+(?:\.\d+)?\b", 19),
    El("Operator", r"[=:]", 23)], (), ())

SCHEMES["markdown"] = ("Markdown", "*.md;*.markdown;*.mdown;*.mkd", [
    El("Code block", r"^[ \t]*```[^\r\n]*", 32, switch=3),
    El("Heading", r"^#{1,6}[ \t][^\r\n]*", 26),
    El("Heading underline", r"^(?:=+|-{3,})[ \t]*$", 26),
    El("Quote", r"^[ \t]*>[^\r\n]*", 9),
    El("Inline code", r"`[^`\r\n]+`", 32),
    El("Strong", r"\*\*[^*\r\n]+\*\*|__[^_\r\n]+__", 4),
    El("Emphasis", r"(?<![\w*])\*[^*\r\n]+\*(?![\w*])|(?<!\w)_[^_\r\n]+_(?!\w)", 3),
    El("Link", r"!?\[[^\]\r\n]*\]\([^)\r\n]*\)|<https?://[^>\r\n]+>|\bhttps?://[^\s)>]+", 2),
    El("List marker", r"^[ \t]*(?:[-*+]|\d+\.)(?=[ \t])", 23)],
    [Sub("Code block", 32, [El("Code block end", r"^[ \t]*```[ \t]*$", 32, switch=1)])], ())

# ---- Navigation schemes ----


class NEl:
    """A navigation element (version 2): a regular expression in a layout; mode 0 stays, 2 toggles to the target
    layout (continuing after the match) until the toggle-back expression, 5 toggles back; fold marks a foldable
    range; caption (a replacement text) makes a node."""

    def __init__(self, name, regex, mode=0, target=0, toggle_back="", fold=False, fold_end_kind=1, caption=None,
                 end_kind=1, end_ref="", levels=0, position="", start_ref="", save=False):
        self.__dict__.update(locals())
        del self.__dict__["self"]


def fns_lines(name, masks, description, layouts):
    lines = []
    b = lambda v: lines.append("1" if v else "0")
    i = lambda v: lines.append(str(v))

    def multi(text):
        parts = text.split("\r\n")
        i(len(parts))
        lines.extend(parts)

    lines += ["VQFNS", "2", "", name, masks, "", "", "", ""]
    i(len(description))
    lines += description
    i(len(layouts))
    for layout_name, elements in layouts:
        lines.append(layout_name)
        i(len(elements))
        for e in elements:
            lines.append(e.name)
            i(0)
            i(16777215)
            lines.append("")
            multi(e.regex)
            b(False)
            b(False)
            b(False)
            i(e.mode)
            b(e.save)
            i(e.target)
            i(e.levels)
            lines.append(e.position)
            i(0)
            lines.append("")
            multi(e.toggle_back)
            b(False)
            b(False)
            b(False)
            b(e.fold)
            b(False)
            i(0)
            lines.append("")
            i(e.fold_end_kind)
            lines.append("")
            if e.caption is None:
                i(0)
                continue
            i(1)
            # One root template: caption, sorted no, merge no, case-sensitive no, a range, not overriding.
            lines.append(e.caption)
            b(False)
            b(False)
            b(False)
            b(True)
            b(False)
            i(0)
            lines.append(e.start_ref)
            i(e.end_kind)
            lines.append(e.end_ref)
            b(True)  # foldable
            i(0)  # no children
            # Attached to the current parent; the node built becomes the parent while the element's toggle lasts.
            i(0)
            i(0)
            i(4 if e.mode in (1, 2) else 0)
            i(0)
            i(0 if e.mode in (1, 2) else -1)
    return lines


# Brace languages: a function's body and every other brace pair toggle into the body layout; the innermost "}"
# toggles back. Comments and strings are matched so that braces inside them do not count.
BRACE_SKIPS = [NEl("Line comment", r"//[^\r\n]*"), NEl("Block comment", r"/\*[\s\S]*?\*/"),
               NEl("String", r'"(?:[^"\\\r\n]|\\.)*"'), NEl("Character", r"'(?:[^'\\\r\n]|\\.)*'")]
C_FUNCTION = NEl("Function", r"^[A-Za-z_][\w:<>,*& \t~]*?\b(?<name>~?[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*)[ \t]*"
                 r"\([^;{}]*\)[^;{}()]*\{", mode=2, target=1, toggle_back=r"\}", caption="${name}", end_kind=3,
                 levels=1)
BLOCK = NEl("Block", r"\{", mode=2, target=1, toggle_back=r"\}", fold=True, fold_end_kind=3)
CLOSE = NEl("Block end", r"\}", mode=5)

# Markup: an element that is not empty toggles into the inside layout until its closing tag (its name saved for
# the toggle back); headings are the nodes.
MARKUP_SKIPS = [NEl("Comment", r"<!--[\s\S]*?-->", fold=True), NEl("Declaration", r"<[!?][^>]*>")]
HEADING = NEl("Heading", r"<h(?<level>[1-6])\b[^>]*>(?<text>[^<\r\n]*)", caption="${text}", end_kind=4)
ELEMENT = NEl("Element", r"<(?!(?:area|base|br|col|embed|hr|img|input|link|meta|param|source|track|wbr)\b)"
              r"(?<tag>[A-Za-z][\w:.-]*)\b[^>]*(?<!/)>", mode=2, target=1, toggle_back=r"</\k<tag>[ \t]*>", fold=True,
              fold_end_kind=3, save=True)

NAVIGATION = {
    "c-cpp": ("C and C++", "*.c;*.h;*.cpp;*.cc;*.cxx;*.c++;*.hpp;*.hh;*.hxx;*.h++;*.inl;*.ipp",
              [("Code", BRACE_SKIPS + [C_FUNCTION, BLOCK]), ("Body", BRACE_SKIPS + [BLOCK, CLOSE])]),
    "python": ("Python", "*.py;*.pyw;*.pyi",
               [("Code", [NEl("Comment", r"#[^\r\n]*"),
                          # The body (the lines indented deeper, and blank lines) is looked at ahead, so that the
                          # definitions inside it are found too.
                          NEl("Definition", r"^(?<indent>[ \t]*)(?:async[ \t]+)?(?:def|class)[ \t]+(?<name>\w+)"
                              r"(?=(?<body>[^\r\n]*(?:\r?\n(?:[ \t]*(?=\r?\n)|\k<indent>[ \t]+[^\r\n]*))*))",
                              caption="${name}", end_kind=1, end_ref="body")])]),
    "html-xml": ("HTML and XML", "*.html;*.htm;*.xhtml;*.xml;*.xsd;*.xsl;*.xslt;*.svg;*.plist",
                 [("Markup", MARKUP_SKIPS + [HEADING, ELEMENT]), ("Inside", MARKUP_SKIPS + [HEADING, ELEMENT])]),
    "markdown": ("Markdown", "*.md;*.markdown;*.mdown;*.mkd",
                 [("Text", [NEl("Code block", r"^[ \t]*```[\s\S]*?^[ \t]*```", fold=True),
                            NEl("Heading", r"^(?<level>#{1,6})[ \t]+(?<title>[^\r\n]+)", caption="${title}",
                                end_kind=4)])]),
    "ini": ("INI and configuration files", "*.ini;*.cfg;*.conf;*.inf;*.desktop;*.reg;*.cnf",
            [("Sections", [NEl("Section", r"^[ \t]*\[(?<name>[^\]\r\n]*)\]", caption="${name}", end_kind=4)])]),
}


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for key, spec in SCHEMES.items():
        name, masks, elements = spec[0], spec[1], spec[2]
        subs = spec[3] if len(spec) > 3 else ()
        pairs = spec[4] if len(spec) > 4 else (("(", ")"), ("[", "]"), ("{", "}"))
        comments = ["Elements: " + ", ".join(e.name.lower() for e in elements) + "."]
        lines = cscs_lines(name, masks, comments, elements, subs, pairs)
        with open(os.path.join(folder, key + ".vqcscs"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))
    for key, (name, masks, layouts) in NAVIGATION.items():
        lines = fns_lines(name, masks, ["The structure of " + name + " files."], layouts)
        with open(os.path.join(folder, key + ".vqfns"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(here), "schemes"))
