// Start-up of the platform layer: charset, drive table, working directory,
// the default work area and the default catalogue.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/dos_paths.h"
#include "platform/host/charset.h"
#include "platform/files/drives.h"
#include "platform/files/enumerate.h"
#include "platform/host/environment.h"
#include "platform/host/exit.h"
#include "platform/host/host.h"
#include "platform/files/line_files.h"
#include "platform/work_area/work_area.h"
#include "platform/process/archiver_child.h"

namespace {

int firstDrive = 0;   // the first drive of ZEK_DRIVES, in its order

bool parseDrives(const std::string& table, std::string* error)
{
    bool any = false;
    bool seen[DRIVE_COUNT + 1] = {};
    firstDrive = 0;
    size_t i = 0;
    while (i <= table.size()) {
        size_t j = table.find(';', i);
        if (j == std::string::npos) j = table.size();
        std::string pair = table.substr(i, j - i);
        i = j + 1;
        if (pair.empty()) continue;   // "C=/;" and ";;" are harmless
        if (pair.size() < 3 || pair[1] != '=' || !driveOf(pair.c_str())) {
            *error = "ZEK_DRIVES: \"" + pair + "\" is not LETTER=DIRECTORY (for example C=/;D=/mnt/data)";
            return false;
        }
        int drive = driveOf(pair.c_str());
        std::string dir = pair.substr(2);
        if (dir[0] != '/') {
            *error = "ZEK_DRIVES: the directory of drive " + std::string(1, driveLetter(drive)) +
                     ": must be absolute, not \"" + dir + "\"";
            return false;
        }
        if (seen[drive]) {
            *error = "ZEK_DRIVES: drive " + std::string(1, driveLetter(drive)) + ": is given twice";
            return false;
        }
        // A directory that is missing (an unmounted disc) is a drive that is
        // not ready: an error only when the run uses it.
        seen[drive] = true;
        if (!any) firstDrive = drive;
        any = true;
        drivesMap(drive, dir);
    }
    if (!any) {
        *error = "ZEK_DRIVES is empty: give LETTER=DIRECTORY pairs separated by ';' (for example C=/)";
        return false;
    }
    return true;
}

bool placeWorkingDirectory(std::string* error)
{
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size())) {
        *error = std::string("cannot read the working directory: ") + strerror(errno);
        return false;
    }
    startWorkingDirectory = buf.data();
    // For commands (a template that copies into where zek was started).
    setenv("ZEK_START_DIR", buf.data(), 1);
    std::string rel;
    int drive = locateHostPath(buf.data(), &rel);
    if (drive == 0) {
        // Started outside every drive: the first drive is current at its
        // root (a host path on the command line is still taken from where
        // the program started). The shell's directory is only ever changed
        // by a choice on leaving, so it stays where it was.
        drive = firstDrive;
        rel.clear();
    }
    driveEntry(drive)->cur = rel;
    driveMoves++;
    setCurrentDrive(drive);
    return true;
}

std::string homeDirectory()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return home;
    if (passwd* pw = getpwuid(geteuid())) return pw->pw_dir;
    return "";
}

// Creates `path` and its missing parents, private to the user. The error of
// the first part that could not be made (a read-only home), else 0.
int makeDirs(const std::string& path)
{
    int failed = 0;
    for (size_t i = 1; i <= path.size(); i++) {
        if (i != path.size() && path[i] != '/') continue;
        if (mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST && !failed) failed = errno;
    }
    return failed;
}

// TMP in host form (/tmp, ~/work) is the DOS path of the drive that maps it,
// as a host path on the command line is. One on no drive stays as it is, for
// the start-up to explain.
void tmpFromHostForm()
{
    const char* tmp = getenv("TMP");
    if (!tmp) return;
    std::string host = tmp;
    if (host.rfind("~/", 0) == 0 || host == "~") {
        std::string home = homeDirectory();
        if (home.empty()) return;
        host = home + host.substr(1);
    }
    if (host.empty() || host[0] != '/') return;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    std::string dos = hostToDosPath(host);
    if (!dos.empty()) setenv("TMP", cp932ToHost(dos).c_str(), 1);
}

// TMP, when the host gives none: a lasting private directory, since the
// catalogue kept there must survive a reboot.
bool defaultWorkArea(std::string* error)
{
    if (getenv("TMP")) return true;
    const char* state = getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        std::string home = homeDirectory();
        if (home.empty()) {
            *error = "TMP is not set and there is no home directory for the work area";
            return false;
        }
        base = home + "/.local/state";
    }
    std::string dir = base + "/zek";
    int made = makeDirs(dir);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        *error = "cannot create the work area " + dir + ": " + strerror(made ? made : errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *error = "the work area " + dir + " is a symbolic link; remove it or set TMP";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = "the work area " + dir + " is not a directory; remove it or set TMP";
        return false;
    }
    if (st.st_uid != geteuid()) {
        *error = "the work area " + dir + " belongs to another user; remove it or set TMP";
        return false;
    }
    std::string dos = hostToDosPath(dir);
    if (dos.empty()) {
        *error = "the work area " + dir + " lies on no drive of ZEK_DRIVES; set TMP to a DOS path";
        return false;
    }
    setenv("TMP", cp932ToHost(dos).c_str(), 1);
    return true;
}

// ZEKD, when the host gives none: the catalogue that W keeps in the work
// area, when there is one, so that /R finds it without being told.
void defaultCatalogue()
{
    const char* tmp = getenv("TMP");
    if (getenv("ZEKD") || !tmp) return;
    std::string dos = hostToCp932(tmp);
    if (!isFullDosPath(dos.c_str())) return;   // refused by the start-up
    if (dos.back() != '\\') dos += '\\';
    dos += "ZEK.DAT";
    HostPath found;
    struct stat st;
    if (!resolveDosPath(dos.c_str(), false, &found) || stat(found.host.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return;
    std::string path = dosPathOf(found.drive, found.rel);
    if (!path.empty()) setenv("ZEKD", cp932ToHost(path).c_str(), 1);
}

// The arguments of the run, as hostCoreArgs gave them to the core: kept until
// the next run starts.
std::vector<std::unique_ptr<std::vector<std::string>>> runArgs;
std::vector<std::unique_ptr<std::vector<char*>>> runArgv;

}  // namespace

int hostInit(std::string* error)
{
    runArgs.clear();
    runArgv.clear();
    charsetInit();
    drivesReset();
    enumerateReset();
    environmentReset();
    exitReset();
    archiverFinish();   // a child of an earlier run in this process
    archiverCallsReset();
    lineFilesCatchSignals();
    const char* table = getenv("ZEK_DRIVES");
    if (!parseDrives(table ? table : "C=/", error)) return 1;
    if (!placeWorkingDirectory(error)) return 1;
    tmpFromHostForm();
    if (!defaultWorkArea(error)) return 1;
    defaultCatalogue();
    workAreaStart();
    return 0;
}

char** hostCoreArgs(int argc, char** argv)
{
    auto strings = std::make_unique<std::vector<std::string>>();
    for (int i = 0; i < argc; i++) strings->push_back(i == 0 ? argv[0] : hostToCp932(argv[i]));
    auto array = std::make_unique<std::vector<char*>>();
    for (auto& s : *strings) array->push_back(s.data());
    array->push_back(nullptr);
    char** result = array->data();
    runArgs.push_back(std::move(strings));
    runArgv.push_back(std::move(array));
    return result;
}
