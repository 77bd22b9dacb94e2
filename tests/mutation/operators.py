# SPDX-License-Identifier: BSL-1.0
"""The mutation operators: each turns one line of a header into the lines it
may become, one single-point change at a time. Comments and string and
character literals are never changed.
"""
import re

# (operator name, pattern, replacement): every match is one mutant. Binary
# operators are matched with the blanks clang-format puts around them, which
# keeps template angle brackets, pointers and references out.
SUBSTITUTIONS = [
    ("relational < -> <=", r"(?<= )<(?= )", "<="),
    ("relational <= -> <", r"(?<= )<=(?= )", "<"),
    ("relational > -> >=", r"(?<= )>(?= )", ">="),
    ("relational >= -> >", r"(?<= )>=(?= )", ">"),
    ("equality == -> !=", r"(?<= )==(?= )", "!="),
    ("equality != -> ==", r"(?<= )!=(?= )", "=="),
    ("logical && -> ||", r"(?<= )&&(?= )", "||"),
    ("logical || -> &&", r"(?<= )\|\|(?= )", "&&"),
    ("arithmetic + -> -", r"(?<= )\+(?= )", "-"),
    ("arithmetic - -> +", r"(?<= )-(?= )", "+"),
    ("arithmetic * -> /", r"(?<= )\*(?= )", "/"),
    ("arithmetic / -> *", r"(?<= )/(?= )", "*"),
    ("arithmetic % -> *", r"(?<= )%(?= )", "*"),
    ("compound += -> -=", r"(?<= )\+=(?= )", "-="),
    ("compound -= -> +=", r"(?<= )-=(?= )", "+="),
    ("increment ++ -> --", r"\+\+(?=\w)|(?<=\w)\+\+", "--"),
    ("decrement -- -> ++", r"--(?=\w)|(?<=\w)--", "++"),
    ("boolean true -> false", r"\btrue\b", "false"),
    ("boolean false -> true", r"\bfalse\b", "true"),
    ("std::move -> copy", r"std::move\(([^()]*)\)", r"\1"),
    ("std::forward -> lvalue", r"std::forward<[^<>]*>\(([^()]*)\)", r"\1"),
    ("noexcept removed", r" noexcept\b(?!\s*\()", ""),
    ("conditional noexcept removed", r" noexcept\((?:[^()]|\([^()]*\))*\)", ""),
    ("explicit removed", r"\bexplicit ", ""),
    ("nodiscard removed", r"\[\[nodiscard\]\] ?", ""),
    ("memory_order -> relaxed",
     r"memory_order_(?:acquire|release|acq_rel|seq_cst|consume)\b",
     "memory_order_relaxed"),
    ("swap -> std::swap", r"(?<![\w:.>~])swap\(", "std::swap("),
    ("std::terminate -> std::abort", r"std::terminate\(\)", "std::abort()"),
]

# Integer literals, not part of a name, a hexadecimal, a floating or a
# suffixed one.
INTEGER = re.compile(r"(?<![\w.'])\d+(?![\w.'])")
LITERAL = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])\'')
CONDITION = re.compile(r"\b(if|while)( constexpr)? \(")
# First words of a line that ends in ';' but is no statement to delete.
NOT_STATEMENT = re.compile(
    r"^(return|using|typedef|static_assert|template|friend|typename|class|"
    r"struct|enum|namespace|public|private|protected|case|default|unsigned|"
    r"signed)\b|^\};$|= (delete|default);$")
# A declaration, with or without an initialiser: deleting it cannot compile.
DECLARATION = re.compile(
    r"^(?:const |constexpr |static )*[\w:]+(?:<.*>)?(?:::\w+)*[*&\s]+\w+"
    r"(?: = .*|\{.*\}|\(.*\))?;$")


def split_comment(line):
    """The line's code and its trailing // comment, outside literals."""
    masked = LITERAL.sub(lambda m: "x" * len(m.group()), line)
    at = masked.find("//")
    return (line, "") if at < 0 else (line[:at], line[at:])


def literal_spans(code):
    return [m.span() for m in LITERAL.finditer(code)]


def outside(spans, start):
    return all(not a <= start < b for a, b in spans)


def substitutions(code):
    spans = literal_spans(code)
    for name, pattern, replacement in SUBSTITUTIONS:
        for match in re.finditer(pattern, code):
            if not outside(spans, match.start()):
                continue
            if name.startswith("swap") and re.search(r"\bvoid\b", code):
                continue  # the declaration of a swap, not a call
            new = match.expand(replacement)
            yield name, code[:match.start()] + new + code[match.end():]


def constants(code):
    spans = literal_spans(code)
    for match in INTEGER.finditer(code):
        if outside(spans, match.start()):
            value = int(match.group())
            yield (f"constant {value} -> {value + 1}",
                   code[:match.start()] + str(value + 1) + code[match.end():])


def balanced_end(code, start):
    """Index just past the parenthesis that closes the one before start."""
    depth = 1
    for i in range(start, len(code)):
        depth += {"(": 1, ")": -1}.get(code[i], 0)
        if depth == 0:
            return i
    return None


def negations(code):
    spans = literal_spans(code)
    for match in CONDITION.finditer(code):
        end = balanced_end(code, match.end())
        if end is not None and outside(spans, match.start()):
            inner = code[match.end():end]
            yield (f"condition of {match.group(1)} negated",
                   code[:match.end()] + f"!({inner})" + code[end:])


def preprocessor(code):
    stripped = code.strip()
    if stripped.startswith("#undef "):
        yield "#undef deleted", ""
    match = re.match(r"(\s*#\s*(?:if|elif)\s+)(.*\S)", code)
    if match:
        yield ("#if condition negated",
               f"{match.group(1)}!({match.group(2)})")
    if re.match(r"\s*#\s*define \w+ ", code):
        yield from constants(code)


def starts_statement(previous):
    return previous.rstrip().endswith((";", "{", "}", ":")) or not previous


def deletion(code, previous):
    stripped = code.strip()
    if (code.startswith("  ") and stripped.endswith(";")
            and not NOT_STATEMENT.search(stripped)
            and not DECLARATION.match(stripped)
            and stripped.count("(") == stripped.count(")")
            and starts_statement(previous)):
        yield "statement deleted", ""


def line_mutants(code, previous):
    """(operator, new code) for one line's code, without its comment."""
    if not code.strip():
        return
    if code.lstrip().startswith("#"):
        yield from preprocessor(code)
        return
    yield from substitutions(code)
    yield from constants(code)
    yield from negations(code)
    yield from deletion(code, previous)


def mutants(text):
    """(line index, operator, new line) for every mutant of a header."""
    lines = text.split("\n")
    previous = ""
    for index, line in enumerate(lines):
        code, comment = split_comment(line)
        for operator, new_code in line_mutants(code, previous):
            new_line = new_code + comment if new_code.strip() else ""
            if new_line != line:
                yield index, operator, new_line
        if code.strip():
            previous = code
