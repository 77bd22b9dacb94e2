# SPDX-License-Identifier: BSL-1.0
"""Checks the Visual Studio view against the header it shows.

usage: natvis_fields_test.py NATVIS HEADER

Visual Studio cannot run here, so this checks what can go stale without it:
every Type pattern of NATVIS names a class that HEADER declares, with every
template argument list a wildcard, and every field an expression of NATVIS
uses is a data member of the class it is evaluated in (the node class for a
linked list's next pointer and value). Exits 1, listing the problems, if
any check fails.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

NAMESPACE = "{http://schemas.microsoft.com/vstudio/debugger/natvis/2010}"
# Elements whose text is an expression; DisplayString holds them in braces.
EXPRESSION_ELEMENTS = {"Item", "Size", "HeadPointer", "NextPointer",
                       "ValueNode", "ExpandedItem", "Exec"}
NODE_CONTEXT_ELEMENTS = {"NextPointer", "ValueNode"}
# A field access chain: a name, then .name or ->name as often as it goes.
CHAIN = re.compile(r"(?<![\w.$>])[A-Za-z_]\w*(?:\s*(?:\.|->)\s*[A-Za-z_]\w*)*")
KEYWORDS = {"nullptr", "true", "false", "this", "sizeof"}
CLASS_HEAD = re.compile(
    r"\b(?:class|struct)\s+((?:\w+\s*(?:<[^{;]*?>)?\s*::\s*)*\w+)\s*"
    r"(?:final\s*)?(?:(?<!:):(?!:)[^{]*)?$")
NAMESPACE_HEAD = re.compile(r"\bnamespace\s+(\w+)\s*$")
ACCESS = re.compile(r"^\s*(?:public|protected|private)\s*:(?!:)")
NOT_DATA = re.compile(r"\b(?:using|typedef|friend|template|static|class|"
                      r"struct|enum|union|operator)\b")
ALIAS = re.compile(r"^\s*using\s+(\w+)\s*=\s*(.+)$", re.S)


def without_template_arguments(name):
    """'a::B<T, C<D>>::E<x>' -> 'a::B::E'."""
    depth, kept = 0, []
    for char in name:
        if char == "<":
            depth += 1
        elif char == ">":
            depth -= 1
        elif depth == 0 and not char.isspace():
            kept.append(char)
    return "".join(kept)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', text)


class Header:
    """The classes a header defines, by qualified name (template arguments
    left out), with their data members and type aliases."""

    def __init__(self, text):
        self.members = {}  # class -> {member: declared type text}
        self.aliases = {}  # class -> {alias: aliased type text}
        self._scan(strip_comments(text))

    def _scan(self, text):
        scopes = []  # (kind, qualified name or None)
        statement = []
        for char in text:
            if char == "{":
                self._open(scopes, "".join(statement))
                statement = []
            elif char == "}":
                if scopes:
                    scopes.pop()
                statement = []
            elif char == ";":
                if scopes and scopes[-1][0] == "class":
                    self._declaration(scopes[-1][1], "".join(statement))
                statement = []
            else:
                statement.append(char)

    def _enclosing(self, scopes):
        names = [name for kind, name in scopes if kind != "other"]
        return names[-1] if names else ""

    def _open(self, scopes, head):
        head = ACCESS.sub("", head)
        outer = self._enclosing(scopes)
        if head.strip() == "union" and scopes and scopes[-1][0] == "class":
            # An anonymous union's members are the enclosing class's.
            scopes.append(scopes[-1])
            return
        inside_code = scopes and scopes[-1][0] == "other"
        found = None if inside_code else CLASS_HEAD.search(head)
        if found and not re.search(r"[(=]", found.group(0)):
            name = without_template_arguments(found.group(1))
            qualified = "::".join(part for part in (outer, name) if part)
            self.members.setdefault(qualified, {})
            self.aliases.setdefault(qualified, {})
            scopes.append(("class", qualified))
            return
        namespace = NAMESPACE_HEAD.search(head)
        if namespace and not inside_code:
            qualified = "::".join(p for p in (outer, namespace.group(1)) if p)
            scopes.append(("namespace", qualified))
            return
        scopes.append(("other", None))

    def _declaration(self, owner, statement):
        statement = ACCESS.sub("", statement).strip()
        alias = ALIAS.match(statement)
        if alias:
            self.aliases[owner][alias.group(1)] = alias.group(2)
            return
        if not statement or "(" in statement or NOT_DATA.search(statement):
            return
        declarator = statement.split("=")[0].strip()
        found = re.search(r"(\w+)\s*(?:\[[^\]]*\])?$", declarator)
        if found:
            type_text = declarator[:found.start()]
            self.members[owner][found.group(1)] = type_text

    def class_of_member(self, owner, member):
        """The class a member's type names (a pointer to it, say), or None."""
        type_text = self.members[owner].get(member, "")
        for _ in range(8):  # aliases of aliases, never endlessly
            names = re.findall(r"\w+", type_text)
            alias = next((n for n in names if n in self.aliases[owner]), None)
            if alias is None:
                break
            type_text = type_text.replace(alias, self.aliases[owner][alias], 1)
        for name in re.findall(r"\w+", type_text):
            matches = [c for c in self.members if c.split("::")[-1] == name]
            if len(matches) == 1:
                return matches[0]
        return None


def expressions(element):
    """The expressions an element holds: its text (the braced parts of a
    DisplayString) and its Condition attribute."""
    tag = element.tag.replace(NAMESPACE, "")
    found = []
    text = element.text or ""
    if tag == "DisplayString":
        found += [part.split(",")[0]
                  for part in re.findall(r"(?<!\{)\{([^{}]*)\}", text)]
    elif tag in EXPRESSION_ELEMENTS:
        found.append(text)
    if "Condition" in element.attrib:
        found.append(element.attrib["Condition"])
    return found


def check_chain(header, owner, chain, problems, where):
    """Walks a.b->c from owner; returns the class the chain ends in."""
    for field in re.split(r"\s*(?:\.|->)\s*", chain):
        if owner is None:
            problems.append("%s: cannot tell the class of %r" % (where, chain))
            return None
        if field not in header.members[owner]:
            problems.append("%s: %s has no data member %r (in %r)"
                            % (where, owner, field, chain))
            return None
        owner = header.class_of_member(owner, field)
    return owner


def check_expression(header, owner, expression, problems, where):
    last = None
    for chain in CHAIN.findall(expression):
        if chain in KEYWORDS or chain.isdigit():
            continue
        last = check_chain(header, owner, chain, problems, where)
    return last


def check_type(header, type_element, problems):
    pattern = type_element.attrib["Name"]
    for arguments in re.findall(r"<([^<>]*)>", pattern):
        if arguments.strip() != "*":
            problems.append("Type %r: template arguments <%s> are not the "
                            "wildcard <*>" % (pattern, arguments))
    owner = without_template_arguments(pattern)
    if owner not in header.members:
        problems.append("Type %r: the header declares no class %s; it "
                        "declares %s" % (pattern, owner,
                                         ", ".join(sorted(header.members))))
        return
    lists = type_element.findall(".//%sLinkedListItems" % NAMESPACE)
    in_lists = {child for items in lists for child in items.iter()}
    for items in lists:
        check_linked_list(header, owner, items, problems, pattern)
    for element in type_element.iter():
        if element in in_lists:
            continue
        tag = element.tag.replace(NAMESPACE, "")
        for expression in expressions(element):
            check_expression(header, owner, expression, problems,
                             "%s %s" % (pattern, tag))


def check_linked_list(header, owner, element, problems, pattern):
    head = element.find(NAMESPACE + "HeadPointer")
    if head is None:
        problems.append("%s: LinkedListItems without HeadPointer" % pattern)
        return
    for expression in expressions(element):
        check_expression(header, owner, expression, problems,
                         pattern + " LinkedListItems")
    for child in element:
        tag = child.tag.replace(NAMESPACE, "")
        if tag not in NODE_CONTEXT_ELEMENTS:
            for expression in expressions(child):
                check_expression(header, owner, expression, problems,
                                 "%s %s" % (pattern, tag))
    node = check_expression(header, owner, head.text or "", [],
                            pattern + " HeadPointer")
    for tag in NODE_CONTEXT_ELEMENTS:
        for child in element.iter(NAMESPACE + tag):
            for expression in expressions(child):
                check_expression(header, node, expression, problems,
                                 "%s %s" % (pattern, tag))


def main(natvis_path, header_path):
    with open(header_path, encoding="utf-8") as header_file:
        header = Header(header_file.read())
    types = ElementTree.parse(natvis_path).getroot().findall(NAMESPACE + "Type")
    problems = [] if types else ["%s has no Type" % natvis_path]
    for type_element in types:
        check_type(header, type_element, problems)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("%d natvis types match the classes and fields of %s"
          % (len(types), header_path))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
