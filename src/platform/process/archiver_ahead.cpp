// The content search's questions about the containers of a directory, asked
// ahead of the walk of a few archiver children of their own: while the walk
// checks one file, the next containers are being read. Each question is one
// request, under the bounds of any (memory, CPU time per request); a child
// that ends without answering is the fault of the question it was on, and
// the questions queued behind it go to a new child. The walk takes the
// answers in its own order, each what the run's serving child would say.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>

#include "platform/console/console_backend.h"
#include "platform/process/archiver_child.h"
#include "listing.h"
#include "platform/process/process.h"
#include "serve.h"

namespace {

// Children, and requests sent to each before its answers come: enough to
// keep them reading while the walk does its own work. Answers not yet taken
// are held in memory: no more than AHEAD_HELD requests are sent ahead of
// the walk.
enum { AHEAD_CHILDREN = 4, AHEAD_SENT = 4, AHEAD_HELD = 2 * AHEAD_CHILDREN * AHEAD_SENT, TICK_MS = 50, READ_CHUNK = 65536 };

struct Ask {
    std::vector<std::string> words;
    std::string program, settings, dir;
    int child = -1;           // the child it went to; -1 while it waits to be sent
    int out = -1, err = -1;   // the read ends of its output while it runs
    bool answered = false;    // its status came, or the end of its child
    int status = 0;
    std::string fault;        // with ARCHIVER_FAULT: what ended the child
    std::string listing, messages;
    bool wanted = true;       // false: nobody takes it, it is dropped when done
    bool onlyLeftToChild = false;   // a listing, asked only if zek's own process leaves it to the child
};

struct Child {
    pid_t pid = -1;
    int sock = -1;
    std::string program, settings;
    std::deque<Ask*> sent;    // in the order sent: the first is the one running
    long long since = 0;      // when the first began
};

std::deque<Ask*> asks;   // in the order asked
Child children[AHEAD_CHILDREN];

long long nowMs()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void closeFd(int* fd)
{
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

bool done(const Ask* a) { return a->answered && a->out < 0 && a->err < 0; }

// The child is gone (or was ended): its running request ends with `why`,
// those behind it wait for another child.
void childGone(Child* c, const std::string& why)
{
    for (size_t i = 0; i < c->sent.size(); ++i) {
        Ask* a = c->sent[i];
        if (i == 0) {
            a->answered = true;
            a->status = ARCHIVER_FAULT;
            a->fault = why;
            continue;
        }
        closeFd(&a->out);
        closeFd(&a->err);
        a->listing.clear();
        a->messages.clear();
        a->child = -1;
    }
    c->sent.clear();
    closeFd(&c->sock);
    c->pid = -1;
}

int reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void endChild(Child* c, const std::string& why)
{
    if (c->pid > 0) {
        kill(c->pid, SIGKILL);
        reap(c->pid);
    }
    childGone(c, why);
}

bool startChild(Child* c, const std::string& program, const std::string& settings)
{
    int sock = -1;
    pid_t pid = startServingChild(program, &sock);
    if (pid < 0) return false;
    c->pid = pid;
    c->sock = sock;
    c->program = program;
    c->settings = settings;
    return true;
}

bool sendAsk(Ask* a, Child* c, int at)
{
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    int dir = open(a->dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool sent = dir >= 0 && sendArchiverRequest(c->sock, a->words, dir, out[1], err[1]);
    if (dir >= 0) close(dir);
    close(out[1]);
    close(err[1]);
    if (!sent) {
        close(out[0]);
        close(err[0]);
        return false;
    }
    a->out = out[0];
    a->err = err[0];
    a->child = at;
    if (c->sent.empty()) c->since = nowMs();
    c->sent.push_back(a);
    return true;
}

void forget(size_t i)
{
    Ask* a = asks[i];
    closeFd(&a->out);
    closeFd(&a->err);
    delete a;
    asks.erase(asks.begin() + static_cast<long>(i));
}

// Sends what waits, in order, each to the child with the fewest requests. A
// request that cannot be sent is forgotten: the walk asks it itself.
void fill()
{
    size_t held = 0;
    for (const Ask* a : asks) held += a->child >= 0 || a->answered;
    bool first = true;   // the first wanted is sent whatever is held: the walk may wait for it
    for (size_t i = 0; i < asks.size();) {
        Ask* a = asks[i];
        if (a->child >= 0 || a->answered) {
            first = first && !a->wanted;
            ++i;
            continue;
        }
        if (a->wanted && !first && held >= AHEAD_HELD) return;
        // Looked at only now, a few at a time: a large directory does not
        // wait for all its containers to be opened.
        if (!a->wanted || (a->onlyLeftToChild && !listingLeftToChild(a->words.back().c_str()))) {
            forget(i);
            continue;
        }
        a->onlyLeftToChild = false;
        int best = -1;
        for (int k = 0; k < AHEAD_CHILDREN; ++k) {
            Child* c = &children[k];
            if (c->pid > 0 && (c->program != a->program || c->settings != a->settings) && c->sent.empty())
                endChild(c, "");
            if (c->pid > 0 && (c->program != a->program || c->settings != a->settings)) continue;
            if (c->sent.size() < AHEAD_SENT && (best < 0 || c->sent.size() < children[best].sent.size())) best = k;
        }
        if (best < 0) return;   // every child has enough to do
        Child* c = &children[best];
        if ((c->pid <= 0 && !startChild(c, a->program, a->settings)) || !sendAsk(a, c, best)) {
            if (c->pid > 0 && c->sent.empty()) endChild(c, "");
            forget(i);
            continue;
        }
        ++held;
        first = false;
        ++i;
    }
}

void readOutput(Ask* a, int* fd, bool isErr)
{
    char buf[READ_CHUNK];
    ssize_t n = read(*fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        closeFd(fd);
        return;
    }
    if (a->wanted) (isErr ? a->messages : a->listing).append(buf, static_cast<size_t>(n));
}

void takeReply(Child* c)
{
    char buf[32];
    ssize_t n = recv(c->sock, buf, sizeof buf - 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0 || c->sent.empty()) {   // gone without a reply
        int status = c->pid > 0 ? reap(c->pid) : 0;
        c->pid = -1;
        childGone(c, archiverEndText(status));
        return;
    }
    buf[n] = '\0';
    Ask* a = c->sent.front();
    c->sent.pop_front();
    a->answered = true;
    a->status = atoi(buf);
    c->since = nowMs();
}

// One wait of at most `timeoutMs` for output, answers, or (input >= 0) a key.
void pump(int timeoutMs, int input)
{
    std::vector<struct pollfd> p;
    std::vector<std::pair<Ask*, int>> fds;   // the ask and which of its descriptors (0 out, 1 err)
    for (Ask* a : asks) {
        if (a->out >= 0) p.push_back({a->out, POLLIN, 0}), fds.push_back({a, 0});
        if (a->err >= 0) p.push_back({a->err, POLLIN, 0}), fds.push_back({a, 1});
    }
    size_t socksAt = p.size();
    for (Child& c : children)
        if (c.pid > 0 && !c.sent.empty()) p.push_back({c.sock, POLLIN, 0});
    if (input >= 0) p.push_back({input, POLLIN, 0});
    int r = poll(p.data(), static_cast<nfds_t>(p.size()), timeoutMs);
    const short ready = POLLIN | POLLHUP | POLLERR;
    if (r > 0) {
        for (size_t i = 0; i < fds.size(); ++i)
            if (p[i].revents & ready) {
                Ask* a = fds[i].first;
                if (fds[i].second == 0)
                    readOutput(a, &a->out, false);
                else
                    readOutput(a, &a->err, true);
            }
        size_t at = socksAt;
        for (Child& c : children)
            if (c.pid > 0 && !c.sent.empty() && p[at++].revents & ready) takeReply(&c);
    }
    long long now = nowMs();
    for (Child& c : children)
        if (c.pid > 0 && !c.sent.empty() && now - c.since >= TICK_MS &&
            archiverResidentBytes(c.pid) > SERVE_MEMORY_BOUND)
            endChild(&c, "the archiver needed more memory than it may use");
    for (size_t i = 0; i < asks.size();)
        if (!asks[i]->wanted && done(asks[i]))
            forget(i);
        else
            ++i;
}

}  // namespace

void archiverAskAhead(const std::string& program, const std::vector<std::string>& words, const std::string& dir,
                      bool onlyLeftToChild)
{
    Ask* a = new Ask;
    a->onlyLeftToChild = onlyLeftToChild;
    a->words = words;
    a->program = program;
    a->settings = archiverSettings();
    a->dir = dir;
    asks.push_back(a);
    fill();
}

bool archiverTakeAhead(const std::string& program, const std::vector<std::string>& words, ArchiverOutput* output,
                       std::string* fault, int (*askStop)(), int* status)
{
    std::string settings = archiverSettings();
    size_t i = 0;
    while (i < asks.size() && !(asks[i]->wanted && asks[i]->words == words && asks[i]->program == program &&
                                asks[i]->settings == settings))
        ++i;
    if (i == asks.size()) return false;
    // The walk asks in the order asked ahead: what comes before is never taken.
    for (size_t k = 0; k < i; ++k) asks[k]->wanted = false;
    Ask* a = asks[i];
    for (;;) {
        fill();
        i = 0;
        while (i < asks.size() && asks[i] != a) ++i;
        if (i == asks.size()) return false;   // it could not be sent: asked by the caller
        if (done(a)) break;
        int input = consoleInputFd();
        pump(TICK_MS, input);
        if (input >= 0) {
            // As while the run's child works: an Esc is answered at once.
            consoleTakeInput();
            if (askStop && consoleEscapeTyped() && askStop()) {
                archiverFinishAhead();
                *fault = "stopped with Esc";
                *status = ARCHIVER_STOPPED;
                return true;
            }
        }
    }
    if (output->listing) output->listing->append(a->listing);
    if (output->messages) output->messages->append(a->messages);
    *status = a->status;
    if (a->status == ARCHIVER_FAULT) *fault = a->fault;
    forget(i);
    fill();
    return true;
}

void archiverDropAhead()
{
    for (Ask* a : asks) a->wanted = false;
    for (size_t i = 0; i < asks.size();)
        if (asks[i]->child < 0 || done(asks[i]))
            forget(i);
        else
            ++i;
}

void archiverFinishAhead()
{
    // All are told to go before any is waited for: they end together.
    for (Child& c : children)
        if (c.pid > 0) kill(c.pid, SIGKILL);
    for (Child& c : children) {
        if (c.pid > 0) reap(c.pid);
        c.sent.clear();
        childGone(&c, "");
    }
    while (!asks.empty()) forget(0);
}
