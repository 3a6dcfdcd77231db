# Reads the sanitizer log of one process of a test (run-test.sh) and prints
# what the test's output shows of it; exits 1 when the process reported
# anything but accepted leaks.
#
# Frames end in their module in brackets (run-test.sh sets the format). Frame
# #1 is the code that called the allocator. A leak block is accepted when:
# - frame #1 lies in a library matched by `own` (a regular expression run
#   against the frame line). Only that frame counts: a leak our own code
#   allocated shows even when the library called that code; or
# - frame #1 is neither ours nor Qt's (a library under Qt, or one we call),
#   and the first frame out from it that is ours or Qt's (a module matched
#   by `qt`) is Qt's: Qt called that library and holds what it got, and a
#   leak of Qt's object by our code shows with that object's own
#   allocation. With neither on the stack, the stack must be whole (it ends
#   in the C library's start of a thread or in the loader's start of a
#   library, within fewer than `depth` frames); or
# - frame #1 is Qt's, and the frames out from it are Qt's up to a frame of
#   the web engine's code without a name (its Chromium code and glue,
#   `engine`): what the engine asked Qt's other libraries for. A named
#   frame of the engine is Qt's interface, which our code calls.
# A frame whose module is unknown belongs to code unloaded before the report
# (a driver that a library closed) or made at run time, never to ours: our
# program and its libraries, and the modules it loads, stay loaded.
# Every other line outside LeakSanitizer's own framing (an ASan error, a UBSan
# report, a warning) fails.
#
# Variables: own, qt, engine, depth (see above), ours (the folders of our
# source and build trees, one a line), process (a name for the messages).

BEGIN {
    trees = split(ours, tree, "\n")
    # Where a whole stack ends: the C library starts threads, the loader
    # starts the libraries it loads. They and ASan's runtime are the frames
    # around a library's own ones on such a stack.
    starts = "/(libc[.]so[.]6|ld-linux[^/]*[.]so[.]2)$"
    runtime = "/(libc[.]so[.]6|ld-linux[^/]*[.]so[.]2|libasan[.]so[.][0-9]+)$"
}

# The module at the end of a frame line, or "" when the line has none.
function moduleOf(line,    at) {
    if (!match(line, / \[[^]]*\]$/)) {
        return ""
    }
    return substr(line, RSTART + 2, RLENGTH - 3)
}

function baseName(path) {
    sub(/.*\//, "", path)
    return path
}

# A frame of our code: its function is in namespace melvaro, or its module or
# source file lies in one of our trees.
function isOurs(line,    i) {
    if (index(line, " in melvaro::") > 0) {
        return 1
    }
    for (i = 1; i <= trees; i++) {
        if (tree[i] != "" && (index(line, " " tree[i] "/") > 0 || index(line, "[" tree[i] "/") > 0 ||
                              index(line, "(" tree[i] "/") > 0)) {
            return 1
        }
    }
    return 0
}

function isQt(line) {
    return moduleOf(line) ~ qt
}

# A frame of the web engine's code that has no name: its Chromium code.
function isEngineCode(line,    parts) {
    split(line, parts, " ")
    return moduleOf(line) ~ engine && parts[3] != "in"
}

# A frame that is ours, also through a function inlined at its address.
function isOursAt(i,    pc) {
    for (pc = address[i]; i > 1 && address[i - 1] == pc; i--) {
    }
    for (; i <= frames && address[i] == pc; i++) {
        if (isOurs(frame[i])) {
            return 1
        }
    }
    return 0
}

# The stack is whole: fewer frames than the unwinder keeps, and the
# outermost is the C library's start of a thread or the loader's start
# of the libraries.
function isWhole(    i, pcs) {
    pcs = 0
    for (i = 1; i <= frames; i++) {
        if (i == 1 || address[i] != address[i - 1]) {
            pcs++
        }
    }
    return pcs < depth && moduleOf(frame[frames]) ~ starts
}

# Why the block just read is accepted, or "" when it is not.
function acceptedAs(    i, caller) {
    if (frames < 2) {
        return ""
    }
    if (match(frame[2], own)) {
        caller = substr(frame[2], RSTART, RLENGTH)
        sub(/^[(].*\//, "", caller)
        sub(/[+]0x$/, "", caller)
        return caller "'s own code"
    }
    if (isOursAt(2)) {
        return ""
    }
    if (!isQt(frame[2])) {
        for (i = 3; i <= frames && !isQt(frame[i]) && !isOursAt(i); i++) {
        }
        if (i <= frames) {
            if (!isQt(frame[i]) || isOursAt(i)) {
                return ""
            }
            caller = baseName(moduleOf(frame[i]))
            return baseName(moduleOf(frame[i - 1])) "'s own code, called by Qt's " caller
        }
        if (!isWhole()) {
            return ""
        }
        for (i = frames; i > 2 && moduleOf(frame[i]) ~ runtime; i--) {
        }
        caller = baseName(moduleOf(frame[frames]))
        return baseName(moduleOf(frame[i])) "'s own code, called by " caller
    }
    for (i = 2; i <= frames && isQt(frame[i]) && !isEngineCode(frame[i]) && !isOursAt(i); i++) {
    }
    if (i > frames || !isEngineCode(frame[i])) {
        return ""
    }
    return baseName(moduleOf(frame[2])) "'s own code, called by the web engine's code"
}

function endBlock(    why) {
    if (!inBlock) {
        return
    }
    why = acceptedAs()
    if (why != "") {
        count[why]++
        bytes[why] += blockBytes
    } else {
        shown = shown block "\n"
        failed = 1
    }
    inBlock = 0
}

/__ubsan_handle_/ { ubsanFrame = 1 }
/ runtime error: / { ubsanMessage = 1 }

/^(Direct|Indirect) leak of [0-9]+ byte/ {
    endBlock()
    inBlock = 1
    block = $0 "\n"
    blockBytes = $4
    frames = 0
    next
}
inBlock && NF {
    block = block $0 "\n"
    if ($1 ~ /^#[0-9]+$/) {
        frames++
        frame[frames] = $0
        address[frames] = $2
    }
    next
}
inBlock {
    endBlock()
    next
}

# LeakSanitizer's framing around the blocks; its summary counts accepted
# leaks too, so this script prints its own.
/^=+$/ || /^-+$/ || /^$/ { next }
/==[0-9]+==ERROR: LeakSanitizer: detected memory leaks$/ { header = $0; next }
/^SUMMARY: AddressSanitizer: [0-9]+ byte\(s\) leaked in [0-9]+ allocation\(s\)\.$/ { next }
/^Suppressions used:$/ || /^ +count +bytes +template$/ { table = table $0 "\n"; next }
table != "" && /^ +[0-9]+ +[0-9]+ [^ ]/ { table = table $0 "\n"; next }

{
    shown = shown $0 "\n"
    failed = 1
}

END {
    endBlock()
    if (failed) {
        printf "== sanitizer report of %s:\n", process
        if (header != "") {
            print header
        }
        printf "%s", shown
        if (ubsanFrame && !ubsanMessage) {
            print "(undefined behaviour: UBSan's message is on the process's standard error)"
        }
    }
    if (table != "") {
        printf "== %s: leaks suppressed by lsan.supp:\n%s", process, table
    }
    for (why in count) {
        printf "== %s: %d leak(s), %d byte(s), allocated by %s (accepted)\n",
               process, count[why], bytes[why], why
    }
    exit failed
}
