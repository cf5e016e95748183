// zek --cat ENTRY and zek --extract ENTRY [DIR]: a file that pipe mode
// printed (a host path, then for a member the chain of members, each after a
// '>') handed out of its containers by the extraction that commands use.
#include <cstring>

#include "command/command.h"
#include "console/console.h"
#include "console/messages.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/entry_text.h"
#include "core/selection.h"
#include "core/text.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

[[noreturn]] void endWith(int code)
{
    conSetCursor(CURSOR_NORMAL);
    dosExit(code);
}

[[noreturn]] void failWith(int code, const char* message, const char* a, const char* b = "")
{
    conPrintf(message, a, b);
    endWith(code);
}

// The line as the selection would hold it: selectedDir the disk file's DOS
// directory, selectedEntry its name and the members, chainLevel the last.
// False when it is not a line pipe mode prints.
bool chooseEntry(const char* entry)
{
    const char* members = strchr(entry, '>');
    size_t fileLength = members ? static_cast<size_t>(members - entry) : strlen(entry);
    char file[DOS_PATH_SIZE], hostDir[DOS_PATH_SIZE];
    if (fileLength == 0 || fileLength >= sizeof file) return false;
    memcpy(file, entry, fileLength);
    file[fileLength] = '\0';
    // A host path: its directory before the last '/' (none: the current one).
    const char* name = file;
    copyText(hostDir, ".", sizeof hostDir);
    if (char* slash = strrchr(file, '/')) {
        *slash = '\0';
        copyText(hostDir, slash == file ? "/" : file, sizeof hostDir);
        name = slash + 1;
    }
    size_t nameLength = strlen(name);
    if (!isFileName(name, nameLength)) return false;
    if (dosHostDirPath(hostDir, selection.selectedDir, sizeof selection.selectedDir) != 0) return false;
    if (!joinText(selection.selectedEntry, sizeof selection.selectedEntry, name, members ? members : "")) return false;
    selection.selectedOrigin.nameLength = nameLength;
    int level = 1;
    size_t length;
    while (const char* member = componentAt(selection.selectedEntry, level + 1, &length)) {
        if (length == 0 || !isMemberPath(member, length)) return false;
        level++;
    }
    selection.chainLevel = level;
    return true;
}

}  // namespace

int isMemberCommand(const char* arg) { return strcmp(arg, "--cat") == 0 || strcmp(arg, "--extract") == 0; }

void runMemberCommand(int argc, char** argv)
{
    int into = strcmp(argv[1], "--extract") == 0;
    if (argc < 3 || argc > (into ? 4 : 3)) failWith(1, MSG_MEMBER_USAGE, "");
    startUpForDelivery();
    const char* entry = argv[2];
    if (!chooseEntry(entry)) failWith(1, MSG_MEMBER_BAD_ENTRY, entry);
    // The directory is taken now, before the extraction goes elsewhere.
    const char* given = into && argc == 4 ? argv[3] : ".";
    if (into && dosCopyTarget(given) != 0) failWith(1, MSG_MEMBER_NO_TARGET, given);
    memberDelivery.mode = into ? DELIVER_INTO_DIR : DELIVER_OUTPUT;
    memberDelivery.status = DELIVERY_NOT_REACHED;
    if (selection.chainLevel == 1)
        deliverChosen();
    else
        extractForCommand("");
    const char* target = given;
    switch (memberDelivery.status) {
    case DOS_COPY_OK: endWith(0);
    case DELIVERY_EXTRACT_FAILED: endWith(1);   // its message is out
    case DELIVERY_NOT_REACHED: failWith(3, MSG_MEMBER_NO_WORK_AREA, directories.tmpDir);
    case DOS_COPY_OUTPUT_GONE: endWith(1);   // the reader went: nothing to say
    case DOS_COPY_NO_SOURCE: failWith(1, MSG_MEMBER_NO_SOURCE, entry);
    case DOS_COPY_NO_TARGET: failWith(1, MSG_MEMBER_NO_TARGET, target);
    case DOS_COPY_EXISTS: {
        size_t length;
        const char* last = componentAt(selection.selectedEntry, selection.chainLevel, &length);
        char name[TEXT_SIZE];
        if (!last || !copyToken(name, sizeof name, last, length)) name[0] = '\0';
        failWith(1, MSG_MEMBER_EXISTS, target, name);
    }
    default:
        if (memberDelivery.mode == DELIVER_OUTPUT) failWith(3, MSG_MEMBER_OUTPUT_FAILED, "");
        failWith(3, MSG_MEMBER_WRITE_FAILED, target);
    }
}
