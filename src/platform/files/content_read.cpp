// The content search's reading of the files of a directory, several at once:
// on a tree of small files the time goes into opening and reading them, which
// threads overlap. The threads stay for the run and only ever read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/content_match.h"
#include "platform/files/drives.h"
#include "platform/host/charset.h"
#include "platform/platform.h"

namespace {

constexpr size_t READ_BLOCK = 1 << 20;   // a file is read a megabyte at a time
constexpr unsigned MAX_READERS = 8;   // this thread among them

// One batch: the files and what became of them. A reader that took it
// keeps it alive. The caller never waits for a reader: a file still being
// read when the caller has read its own share it reads again itself, and the
// first answer stands (a reader the host set aside for a while costs no time).
constexpr unsigned char PENDING = 0xff;
struct Batch {
    ContentScan scan;
    int dir = -1;                     // the directory, open
    std::vector<std::string> hosts;   // the host names in it ("": none)
    std::unique_ptr<std::atomic<unsigned char>[]> answers;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    ~Batch()
    {
        if (dir >= 0) close(dir);
    }
};

struct Pool {
    std::mutex lock;
    std::condition_variable work;
    std::shared_ptr<Batch> batch;
    unsigned long generation = 0;
    unsigned readers = 0;
};

Pool* pool;   // made at the first batch, never taken down: the threads end with the process

// DOS_CONTENT_* of the file `name` in the directory `dir`.
unsigned char holdsEveryText(int dir, const std::string& name, ContentScan* scan, unsigned char* block,
                             const std::atomic<bool>& stop)
{
    if (name.empty()) return DOS_CONTENT_UNKNOWN;
    // O_NONBLOCK keeps a FIFO from blocking the open; only a regular file is read.
    int fd = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? DOS_CONTENT_UNKNOWN : DOS_CONTENT_NO;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return DOS_CONTENT_NO;
    }
    startContentScan(scan);
    bool holds = false;
    size_t carried = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        ssize_t got = read(fd, block + carried, READ_BLOCK);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size_t size = carried + static_cast<size_t>(got);
        if (scanContentBlock(scan, block, size)) {
            holds = true;
            break;
        }
        if (static_cast<size_t>(got) < READ_BLOCK) break;   // the end of the file
        carried = std::min(size, scan->carry);
        memmove(block, block + size - carried, carried);
    }
    close(fd);
    return holds ? DOS_CONTENT_YES : DOS_CONTENT_NO;
}

// The texts in use only: the scan has room for many more.
void copyScan(ContentScan* to, const ContentScan* from)
{
    to->textCount = from->textCount;
    to->carry = from->carry;
    to->left = 0;
    std::copy(from->texts, from->texts + from->textCount, to->texts);
}

void reader()
{
    std::unique_ptr<unsigned char[]> block(new unsigned char[READ_BLOCK + CONTENT_FORM_SIZE]);
    std::unique_ptr<ContentScan> scan(new ContentScan);
    unsigned long seen = 0;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> hold(pool->lock);
            pool->work.wait(hold, [&] { return pool->generation != seen && pool->batch; });
            seen = pool->generation;
            batch = pool->batch;
        }
        copyScan(scan.get(), &batch->scan);
        size_t count = batch->hosts.size();
        for (size_t i; !batch->stop.load() && (i = batch->next.fetch_add(1)) < count;) {
            unsigned char answer = holdsEveryText(batch->dir, batch->hosts[i], scan.get(), block.get(), batch->stop);
            unsigned char pending = PENDING;
            if (!batch->stop.load()) batch->answers[i].compare_exchange_strong(pending, answer);
        }
    }
}

bool startPool()
{
    if (pool) return pool->readers > 0;
    pool = new Pool;
    // This thread is one of the readers.
    unsigned want = std::min(MAX_READERS, std::max(1u, std::thread::hardware_concurrency())) - 1;
    for (unsigned i = 0; i < want; ++i) {
        try {
            std::thread(reader).detach();
            ++pool->readers;
        } catch (const std::system_error&) {
            break;   // fewer readers, or none: the files are read here then
        }
    }
    return pool->readers > 0;
}

}  // namespace

void dosFilesHoldContent(const ContentScan* scan, const char* const* names, const int* spellings, int count,
                         unsigned char* holds, int (*keepGoing)())
{
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) holds[i] = DOS_CONTENT_UNKNOWN;
    std::shared_ptr<Batch> batch = std::make_shared<Batch>();
    // The names as the enumeration of the current directory delivered them,
    // opened in it: a name that does not lead back to its entry is left to
    // the caller.
    const DriveEntry* entry = driveEntry(currentDrive());
    if (!entry) return;
    batch->dir = open(hostPathOf(currentDrive(), entry->cur).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (batch->dir < 0) return;
    batch->hosts.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string& host = batch->hosts[static_cast<size_t>(i)];
        if (spellings[i] == DOS_SPELLED_RAW || !cp932ToHostStrict(names[i], &host)) host = names[i];
        if (host.find('/') != std::string::npos || host == "." || host == "..") host.clear();
    }
    batch->answers.reset(new std::atomic<unsigned char>[static_cast<size_t>(count)]);
    for (int i = 0; i < count; ++i) batch->answers[static_cast<size_t>(i)].store(PENDING);
    copyScan(&batch->scan, scan);
    static std::unique_ptr<unsigned char[]> block(new unsigned char[READ_BLOCK + CONTENT_FORM_SIZE]);
    static std::unique_ptr<ContentScan> own(new ContentScan);
    copyScan(own.get(), scan);
    const size_t total = batch->hosts.size();
    // A few files are read here alone; more are shared with the readers.
    if (total >= 4 && startPool()) {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->batch = batch;
        ++pool->generation;
        pool->work.notify_all();
    }
    // This thread reads its share, then every file whose answer is still
    // missing, hearing Esc between them: after a stop the files not read yet
    // hold nothing.
    bool stopped = false;
    auto readHere = [&](size_t i) {
        if (!stopped && !keepGoing()) stopped = true;
        if (stopped) return;
        unsigned char answer = holdsEveryText(batch->dir, batch->hosts[i], own.get(), block.get(), batch->stop);
        unsigned char pending = PENDING;
        batch->answers[i].compare_exchange_strong(pending, answer);
    };
    for (size_t i; !stopped && (i = batch->next.fetch_add(1)) < total;) readHere(i);
    for (size_t i = 0; i < total && !stopped; ++i)
        if (batch->answers[i].load() == PENDING) readHere(i);
    batch->stop.store(true);   // the readers leave it
    for (size_t i = 0; i < total; ++i) {
        unsigned char answer = batch->answers[i].load();
        holds[i] = answer == PENDING ? static_cast<unsigned char>(DOS_CONTENT_NO) : answer;
    }
    if (pool) {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->batch.reset();   // a reader that wakes later takes nothing
    }
}
