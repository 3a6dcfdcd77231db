# Reads the sanitizer log of one process of a test (run-test.sh) and prints
# what the test's output shows of it; exits 1 when the process reported
# anything but accepted leaks.
#
# Frames end in their module in brackets (run-test.sh sets the format). A leak
# block is accepted when:
# - its frame #1, the function that called the allocator, lies in a library
#   matched by `own` (a regular expression run against the frame line). Only
#   that frame counts: a leak our own code allocated shows even when the
#   library called that code; or
# - frame #1's module is matched by `library`, and so are the frames after it
#   up to the first that is not, the code that called into these libraries,
#   which must not be ours. A block that ends before that frame fails.
# Every other line outside LeakSanitizer's own framing (an ASan error, a UBSan
# report, a warning) fails.
#
# Variables: own, library (see above), ours (the folders of our source and
# build trees, one a line), process (a name for the messages).

BEGIN {
    trees = split(ours, tree, "\n")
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

# Why the block just read is accepted, or "" when it is not.
function acceptedAs(    i, caller, pc) {
    if (frames < 2) {
        return ""
    }
    if (match(frame[2], own)) {
        caller = substr(frame[2], RSTART, RLENGTH)
        sub(/^[(].*\//, "", caller)
        sub(/[+]0x$/, "", caller)
        return caller "'s own code"
    }
    if (library == "" || moduleOf(frame[2]) !~ library) {
        return ""
    }
    for (i = 3; i <= frames && moduleOf(frame[i]) ~ library; i++) {
    }
    if (i > frames) {
        return ""
    }
    # Functions inlined into the caller share its address: any of them
    # being ours makes the caller ours. A caller of no known module is not
    # known not to be ours.
    caller = moduleOf(frame[i])
    pc = address[i]
    for (; i <= frames && address[i] == pc; i++) {
        if (isOurs(frame[i])) {
            return ""
        }
    }
    if (caller == "") {
        return ""
    }
    return baseName(moduleOf(frame[2])) "'s own code, called by " baseName(caller)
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
