// Quillvane: the scan's folder prefetch: worker threads open and enumerate the folders of the
// tree ahead of the walk, in the order the walk will enter them.
#include "scan/folder_prefetch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <sys/resource.h>
#include <thread>

#include "archive/progress.h"

namespace qv {

namespace {

// The entries of the folders read and not yet taken.
constexpr std::size_t kBytesMax = 8 << 20;
// While the walk waits for a worker, the message-pump step runs this often.
constexpr auto kPumpWait = std::chrono::milliseconds(20);

// The descriptors free when the walk begins: with fewer than kFreeMin nothing is read ahead
// (the walk's chain of open folders and its archives need them), and a worker for every
// kFreePerWorker of them at most, since each holds one while it reads a folder.
constexpr std::size_t kFreeMin = 64;
constexpr std::size_t kFreePerWorker = 16;

std::size_t free_descriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const std::optional<std::size_t> in_use = descriptors_in_use();
    if (!in_use) return 0; // not known: nothing is read ahead
    return limit.rlim_cur > *in_use ? limit.rlim_cur - *in_use : 0;
}

} // namespace

struct FolderPrefetch::Node {
    // Queued: waiting for a worker; Running: a worker reads it; Done: read, waiting for the
    // walk; Failed: a worker could not read it (the walk tries itself); Walk: the walk has it;
    // Dropped: nobody wants it any more; Abandoned: dropped while a worker was reading it.
    enum State : std::uint8_t { Queued, Running, Done, Failed, Walk, Dropped, Abandoned };
    std::atomic<State> state{Walk};
    // Set before the state becomes Done, read by the walk after it sees Done.
    bool planned = false;                        // its sub-folders have nodes
    std::vector<std::shared_ptr<Node>> children; // by entry index; null for other entries
    ShellFolder folder;                          // Running: the folder, open
    unsigned long long ino = 0;                  // Done: which folder it was (on root's device)
    ShellFolder::Listing listing;                // Done: its entries
    std::size_t bytes = 0;                       // Done: counted against the bound
    std::vector<std::uint32_t> key; // entry indexes from the first folder: the walk's order
    std::string rel;                // its path below the first folder ("a/b"); "." for that one

    bool claim(State from, State to) { return state.compare_exchange_strong(from, to); }
};

bool FolderPrefetch::Sooner::operator()(const std::shared_ptr<Node>& a,
                                        const std::shared_ptr<Node>& b) const {
    return a->key > b->key; // the queue's top is the smallest key: the first in the walk
}

std::unique_ptr<FolderPrefetch> FolderPrefetch::start(const ShellFolder& root, unsigned workers,
                                                      const OwnCatalog* own, bool wait_for_all) {
    const std::size_t free = free_descriptors();
    if (free < kFreeMin) return nullptr;
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, free / kFreePerWorker));
    if (workers == 0) return nullptr;
    std::optional<ShellFolder> copy = root.duplicate();
    if (!copy) return nullptr;
    ShellFolder probe;
    if (!copy->open_below(".", probe)) return nullptr; // no one-step opening on this kernel
    std::unique_ptr<FolderPrefetch> prefetch(
        new FolderPrefetch(std::move(*copy), own, wait_for_all));
    prefetch->start_workers(workers);
    return prefetch;
}

FolderPrefetch::FolderPrefetch(ShellFolder root, const OwnCatalog* own, bool wait_for_all)
    : root_folder_(std::move(root)), root_(std::make_shared<Node>()), own_(own),
      wait_for_all_(wait_for_all), bytes_max_(kBytesMax) {
    root_->rel = ".";
}

void FolderPrefetch::start_workers(unsigned workers) {
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back([this] { run(); });
}

FolderPrefetch::~FolderPrefetch() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void FolderPrefetch::make_children(Node& node, const ShellFolder::Listing& listing) const {
    node.planned = true;
    const std::size_t count = listing.items.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ShellFolder::Item& item = listing.items[i];
        // Below a name the catalog cannot hold the walk goes no further; a path too long to
        // open in one step is left to the walk's own opening, component by component.
        if (item.kind != ShellFolder::Item::Folder || !fits_catalog_line(item.name)) continue;
        if (node.rel.size() + 1 + item.name.size() >= PATH_MAX) continue;
        if (node.children.empty()) node.children.resize(count);
        auto child = std::make_shared<Node>();
        child->state.store(Node::Queued, std::memory_order_relaxed);
        child->key = node.key;
        child->key.push_back(static_cast<std::uint32_t>(i));
        if (&node == root_.get())
            child->rel = item.name;
        else
            (child->rel = node.rel) += '/', child->rel += item.name;
        node.children[i] = std::move(child);
    }
}

void FolderPrefetch::queue_children(const Node& node) {
    std::size_t queued = 0;
    for (const std::shared_ptr<Node>& c : node.children)
        if (c) queue_.push(c), ++queued;
    wake_workers(queued);
}

void FolderPrefetch::wake_workers(std::size_t count) {
    // Only as many as there is work for: waking every worker for each folder would cost more
    // than reading it.
    for (std::size_t i = 0; i < std::min(count, idle_); ++i)
        work_.notify_one();
}

void FolderPrefetch::plan(Node& node, const ShellFolder::Listing& listing) {
    if (node.planned) return; // a worker's reading: planned by the worker
    make_children(node, listing);
    if (node.children.empty()) return;
    std::lock_guard lock(m_);
    queue_children(node);
}

bool FolderPrefetch::room() const {
    return bytes_.load(std::memory_order_relaxed) < bytes_max_;
}

void FolderPrefetch::release(Node& node) {
    const std::size_t left = bytes_.fetch_sub(node.bytes, std::memory_order_relaxed) - node.bytes;
    // Woken for every folder the walk takes, the workers stopped at the bound would cost more
    // than they read: they go on once a quarter of it is free again.
    if (full_.load(std::memory_order_relaxed) && left <= bytes_max_ / 4 * 3) {
        std::lock_guard lock(m_);
        if (full_.exchange(false)) wake_workers(idle_);
    }
}

void FolderPrefetch::run() {
    std::unique_lock lock(m_);
    for (;;) {
        ++idle_;
        work_.wait(lock, [this] {
            // What the walk took over or dropped leaves the queue here.
            while (!queue_.empty() && queue_.top()->state.load() != Node::Queued)
                queue_.pop();
            if (!room()) full_ = true;
            return stopping_ || (!queue_.empty() && !full_);
        });
        --idle_;
        if (stopping_) return;
        std::shared_ptr<Node> node = queue_.top();
        queue_.pop();
        if (!node->claim(Node::Queued, Node::Running)) continue; // the walk took it just now
        lock.unlock();
        const bool read_it = read(*node);
        if (read_it) {
            bytes_.fetch_add(node->bytes, std::memory_order_relaxed);
            make_children(*node, node->listing);
        }
        lock.lock();
        // Its sub-folders are queued before the walk can take it: once it has, the walk may be
        // done with it at any moment.
        if (read_it) queue_children(*node);
        if (node->claim(Node::Running, read_it ? Node::Done : Node::Failed)) continue;
        // Abandoned meanwhile: nobody takes it, and what it holds goes now.
        lock.unlock();
        if (read_it) {
            drop_below(*node); // no walk comes below it: whoever reads there drops it
            release(*node);
        }
        node->children.clear();
        ShellFolder::Listing().items.swap(node->listing.items);
        std::string().swap(node->listing.names);
        node.reset();
        lock.lock();
    }
}

bool FolderPrefetch::read(Node& node) {
    // Only this worker touches the node's folder and entries while it is Running.
    try {
        if (root_folder_.open_below(node.rel, node.folder)) {
            node.folder.enumerate(node.listing);
            if (own_) list_own_catalog(*own_, node.folder, node.listing);
            node.bytes = node.listing.names.size() +
                         node.listing.items.size() * (sizeof(ShellFolder::Item) + sizeof(void*));
            // The walk needs a descriptor of its own only in a folder where it opens a file,
            // and then opens it again itself: the folder is closed, so that neither the bound
            // of descriptors nor the walk's chain of open folders limits the reading ahead.
            unsigned long long dev = 0;
            const bool known = node.folder.identify(dev, node.ino);
            node.folder = ShellFolder();
            return known;
        }
    } catch (...) {
        // The walk reads it itself, and meets the same trouble there.
    }
    node.folder = ShellFolder();
    return false;
}

ShellFolder::Listing* FolderPrefetch::take(Node& parent, std::size_t index, ShellFolder& child,
                                           Node*& node) {
    node = index < parent.children.size() ? parent.children[index].get() : nullptr;
    if (!node) return nullptr;
    Node& n = *node;
    Node::State state = n.state.load(std::memory_order_acquire);
    if (state == Node::Running || (state == Node::Queued && wait_for_all_)) {
        // A worker is at it: reading a folder takes microseconds from the cache, so the walk
        // looks again in a moment; a slow disk or share keeps it longer, and meanwhile the
        // windows keep answering.
        auto pumped = std::chrono::steady_clock::now();
        for (unsigned spin = 0;; ++spin) {
            state = n.state.load(std::memory_order_acquire);
            if (state == Node::Queued && (!wait_for_all_ || full_.load())) break;
            if (state != Node::Running && state != Node::Queued) break;
            if (spin < 64) continue;
            if (spin < 4096) {
                std::this_thread::yield();
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            // Waiting for everything (the tests' way) pumps exactly as the walk alone does.
            if (!wait_for_all_ && std::chrono::steady_clock::now() - pumped >= kPumpWait) {
                progress_pump();
                pumped = std::chrono::steady_clock::now();
            }
        }
    }
    if (state == Node::Queued && n.claim(Node::Queued, Node::Walk))
        return nullptr; // no worker has begun it: the walk is as quick by itself
    state = n.state.load(std::memory_order_acquire);
    if (state != Node::Done) {
        // A worker could not read it (or it was being claimed just as the walk came).
        if (state == Node::Running) return take(parent, index, child, node);
        n.state.store(Node::Walk, std::memory_order_relaxed);
        return nullptr;
    }
    n.state.store(Node::Walk, std::memory_order_relaxed);
    release(n);
    child = ShellFolder::deferred(root_folder_, n.rel, n.ino);
    return &n.listing;
}

void FolderPrefetch::drop_below(Node& node) {
    for (const std::shared_ptr<Node>& c : node.children) {
        if (!c) continue;
        if (c->claim(Node::Queued, Node::Dropped) || c->claim(Node::Running, Node::Abandoned))
            continue;
        if (c->state.load(std::memory_order_acquire) != Node::Done) continue;
        c->state.store(Node::Dropped, std::memory_order_relaxed);
        release(*c);
        drop_below(*c);
    }
}

void FolderPrefetch::leave(Node& node) {
    drop_below(node);
    node.children.clear();
    ShellFolder::Listing().items.swap(node.listing.items);
    std::string().swap(node.listing.names);
}

} // namespace qv
