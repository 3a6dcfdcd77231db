# Reads the sanitizer log of one process of a test (run-test.sh) and prints
# what the test's output shows of it; exits 1 when the process reported
# anything but accepted leaks.
#
# A leak block is accepted when its frame #1, the function that called the
# allocator, lies in a library matched by `own` (a regular expression run
# against the frame line). Only that frame counts: a leak our own code
# allocated shows even when the library called that code. Every other line
# outside LeakSanitizer's own framing (an ASan error, a warning) fails.
#
# Variables: own (see above), process (a name for the messages).

function endBlock() {
    if (!inBlock) {
        return
    }
    if (blockOwn != "") {
        count[blockOwn]++
        bytes[blockOwn] += blockBytes
    } else {
        shown = shown block "\n"
        failed = 1
    }
    inBlock = 0
}

/^(Direct|Indirect) leak of [0-9]+ byte/ {
    endBlock()
    inBlock = 1
    block = $0 "\n"
    blockBytes = $4
    blockOwn = ""
    next
}
inBlock && NF {
    block = block $0 "\n"
    if ($1 == "#1" && match($0, own)) {
        blockOwn = substr($0, RSTART, RLENGTH)
        sub(/^[(].*\//, "", blockOwn)
        sub(/[+]0x$/, "", blockOwn)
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
    }
    if (table != "") {
        printf "== %s: leaks suppressed by lsan.supp:\n%s", process, table
    }
    for (library in count) {
        printf "== %s: %d leak(s), %d byte(s), allocated by %s's own code (accepted)\n",
               process, count[library], bytes[library], library
    }
    exit failed
}
