// zek-lha writes each member so that it appears under its name only when
// complete: a killed archiver leaves nothing, and a member past the size
// limit is refused before anything is written.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "lzh_builder.h"
#include "test_support.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

class MemberWriterTest : public ::testing::Test {
protected:
    std::string root, work;

    void SetUp() override
    {
        root = makeTempDir("zekmember");
        ASSERT_FALSE(root.empty()) << "cannot create a temporary directory";
        work = root + "/work";
        fs::create_directories(work);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::set<std::string> workFiles()
    {
        std::set<std::string> out;
        for (auto& e : fs::directory_iterator(work)) out.insert(e.path().filename().string());
        return out;
    }

    pid_t startLha(const std::vector<std::string>& args, const std::string& limit = "")
    {
        return startQuietly(ZEK_LHA_BINARY, args, work, [&limit] {
            if (limit.empty())
                unsetenv("ZEK_LHA_LIMIT");
            else
                setenv("ZEK_LHA_LIMIT", limit.c_str(), 1);
        });
    }
};

// Killed half-way through a big member by any signal, the archiver leaves
// nothing in the directory: no partial file, no temporary file.
TEST_F(MemberWriterTest, AKilledArchiverLeavesNothingHalfWritten)
{
    std::string archive = root + "/BIG.LZH";
    {
        std::ofstream out(archive, std::ios::binary);
        out << storedArchive({{"BIG.DAT", std::string(128u << 20, 'b')}});
    }
    for (int sig : {SIGKILL, SIGSEGV, SIGUSR1, SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        pid_t pid = startLha({"e", archive, "BIG.DAT"});
        // Until the member is being written (its data fills a file).
        for (int i = 0; i < 2000; i++) {
            usleep(1000);
            std::string fd = "/proc/" + std::to_string(pid) + "/fd";
            bool writing = false;
            std::error_code ec;
            for (auto& e : fs::directory_iterator(fd, ec)) {
                std::error_code ec2;
                fs::path target = fs::read_symlink(e.path(), ec2);
                if (!ec2 && target.string().rfind(work, 0) == 0) writing = true;
            }
            if (writing) break;
        }
        usleep(2000);
        kill(pid, sig);
        int status = exitStatusOf(pid);
        if (status == 0) {   // it finished first: the whole file is fine too
            EXPECT_EQ(fs::file_size(work + "/BIG.DAT"), 128u << 20);
            fs::remove(work + "/BIG.DAT");
            continue;
        }
        EXPECT_EQ(workFiles(), std::set<std::string>{});
    }
}

// ZEK_LHA_LIMIT caps one member: past it the archiver says so, writes
// nothing and ends with the status of a failed member (1), not that of a
// work area without room (75): one bomb does not end zek's search.
TEST_F(MemberWriterTest, AMemberPastTheLimitIsRefused)
{
    std::string archive = root + "/A.LZH";
    std::ofstream(archive, std::ios::binary) << storedArchive({{"SMALL.TXT", "small"}, {"LARGE.DAT", std::string(5000, 'x')}});
    struct Case {
        std::string limit, member;
        int status;
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"1000", "LARGE.DAT", 1, {}},
        {"1000", "SMALL.TXT", 0, {"SMALL.TXT"}},
        {"4k", "LARGE.DAT", 1, {}},
        {"1M", "LARGE.DAT", 0, {"LARGE.DAT"}},
        {"", "LARGE.DAT", 0, {"LARGE.DAT"}},   // the default: what the disk allows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit + " " + c.member);
        fs::remove_all(work);
        fs::create_directories(work);
        EXPECT_EQ(exitStatusOf(startLha({"e", archive, c.member}, c.limit)), c.status);
        EXPECT_EQ(workFiles(), c.files);
    }
    std::string out;
    EXPECT_EQ(runShell("cd " + shellQuote(work) + " && ZEK_LHA_LIMIT=1000 " + shellQuote(ZEK_LHA_BINARY) + " e " +
                           shellQuote(archive) + " LARGE.DAT 2>&1",
                       &out),
              1);
    EXPECT_NE(out.find("larger than the work area allows"), std::string::npos) << out;
}

}  // namespace
