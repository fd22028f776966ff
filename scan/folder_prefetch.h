// Quillvane: the scan's folder prefetch: worker threads open and enumerate the folders of the
// tree ahead of the walk, in the order the walk will enter them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "scan/shell_namespace.h"
#include "scan/walker.h"

namespace qv {

// Reading a folder costs the kernel far more than the walk spends on writing its lines, on a
// warm cache as on a slow disk, and folders can be read side by side. The workers open each
// folder by its path below the walk's first folder (in one step, never through a link or into
// another mount, so they need none of the walk's descriptors), enumerate it and close it again,
// always the folder the walk will enter soonest; the walk takes the entries when it comes to
// the folder and opens the folder itself only where it needs a descriptor in it (to open an
// archive); a folder no worker has begun yet it reads itself. The catalog is what the walk alone
// writes: the entries are the same, and the walk still writes every line, shows every path and
// reads the check boxes per item. Bounded in the memory of the entries read and not yet taken
// (and a worker holds one descriptor at a time).
class FolderPrefetch {
  public:
    // One folder of the tree, as the walk and the workers share it.
    struct Node;

    // Workers for the walk that starts at root; own is the catalog being written (its folder
    // lists it under its final name, as the walk's own reading does). With wait_for_all the walk
    // waits for every folder a worker can read (the tests' way to have their work used).
    // Null when folders cannot be opened in one step here (an old kernel) or few descriptors
    // are free.
    static std::unique_ptr<FolderPrefetch> start(const ShellFolder& root, unsigned workers,
                                                 const OwnCatalog* own, bool wait_for_all);
    ~FolderPrefetch();
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;

    // The walk's first folder, which the walk reads itself.
    Node* root() { return root_.get(); }
    // The walk has the entries of node's folder (read by itself or taken from a worker): its
    // sub-folders go to the workers.
    void plan(Node& node, const ShellFolder::Listing& listing);
    // The walk comes to the sub-folder at index of parent's entries. With a worker's reading,
    // child is that folder (deferred: opened when the walk needs a descriptor in it) and the
    // result its entries, valid until leave(*node); null: the walk opens and reads it itself.
    // Either way node is the sub-folder's node for plan() and leave(), or null when it has
    // none (a name below which nothing is walked).
    ShellFolder::Listing* take(Node& parent, std::size_t index, ShellFolder& child, Node*& node);
    // The walk is done with node's folder: whatever was read below it and not taken is dropped.
    void leave(Node& node);

  private:
    FolderPrefetch(ShellFolder root, const OwnCatalog* own, bool wait_for_all);
    void start_workers(unsigned workers);
    void run();
    bool read(Node& node);
    // Makes nodes for the sub-folders in node's entries, by whoever reads node.
    void make_children(Node& node, const ShellFolder::Listing& listing) const;
    // Under the lock: queues node's sub-folders; wakes workers for them.
    void queue_children(const Node& node);
    void wake_workers(std::size_t count);
    void drop_below(Node& node); // by the walk, or by the worker of a folder abandoned
    bool room() const;
    void release(Node& node); // a folder read was taken or dropped: what it held is free

    struct Sooner {
        bool operator()(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) const;
    };

    ShellFolder root_folder_;
    std::shared_ptr<Node> root_;
    const OwnCatalog* own_;
    bool wait_for_all_;
    std::size_t bytes_max_;
    std::atomic<std::size_t> bytes_{0}; // the entries of the folders read and not yet taken
    // The workers stopped at the bound of memory; they go on once a quarter of it is free.
    std::atomic<bool> full_{false};
    std::mutex m_; // guards the queue and idle_
    std::condition_variable work_;
    // The folders to read, the one the walk enters first on top.
    std::priority_queue<std::shared_ptr<Node>, std::vector<std::shared_ptr<Node>>, Sooner> queue_;
    std::size_t idle_ = 0; // workers waiting for work
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace qv
