// Encodes frames on worker threads and writes them in order.
//
// The thread that owns the pipeline decodes frames in order and, for each,
// submits a job: a function that encodes the frame from what it captured
// (copies or shared pointers of the pictures it needs, never the decoder's
// buffers) and answers an Encoded. Workers run the jobs in any order; the
// owning thread hands each result to the write function strictly in the
// order the jobs were submitted, so writers need no locks. At most
// `maxPending` jobs wait or run at a time: submit blocks (writing what is
// done) when that many are out, which bounds memory to a few frames.
//
// A job that throws ends the output at its place: the exception comes out
// of the submit or finish call that reaches it in order, after the results
// before it were written. With 0 threads each job runs and is written at
// once inside submit, on the owning thread.
//
//   EncodePipeline<Bytes> pipeline([&](Bytes& bytes) { write(bytes); });
//   for (each frame) pipeline.submit([picture = copy] { return encode(*picture); });
//   pipeline.finish();
#pragma once

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The processors this process may run on (taskset counts), at most 8:
// each job holds a frame or two, and more workers gained little.
inline unsigned defaultEncodeThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int count = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp(count, 1, 8));
}

template <typename Encoded>
class EncodePipeline {
 public:
  using Job = std::function<Encoded()>;
  using Write = std::function<void(Encoded&)>;

  // maxPending 0: two more than the threads, enough to keep every worker
  // busy while the oldest job finishes.
  explicit EncodePipeline(Write write, unsigned threads = defaultEncodeThreads(),
                          std::size_t maxPending = 0)
      : writeResult(std::move(write)),
        limit(maxPending != 0 ? maxPending : std::size_t{threads} + 2) {
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
  }

  // Stops the workers; results not yet written are dropped.
  ~EncodePipeline() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      queue.clear();
    }
    jobReady.notify_all();
    for (std::thread& worker : workers) worker.join();
  }
  EncodePipeline(const EncodePipeline&) = delete;
  EncodePipeline& operator=(const EncodePipeline&) = delete;

  void submit(Job job) {
    if (workers.empty()) {
      Encoded encoded = job();
      writeResult(encoded);
      return;
    }
    auto slot = std::make_shared<Slot>();
    slot->job = std::move(job);
    std::unique_lock lock(mutex);
    order.push_back(slot);
    queue.push_back(slot);
    jobReady.notify_one();
    writeDone(lock, limit);
  }

  // Waits for every job and writes the remaining results.
  void finish() {
    if (workers.empty()) return;
    std::unique_lock lock(mutex);
    writeDone(lock, 1);
  }

 private:
  struct Slot {
    Job job;
    std::optional<Encoded> result;
    std::exception_ptr error;
    bool done = false;
  };

  // Writes finished results from the front, in order; waits while at
  // least `waitAt` jobs are out and the oldest is not done.
  void writeDone(std::unique_lock<std::mutex>& lock, std::size_t waitAt) {
    while (!order.empty()) {
      if (!order.front()->done) {
        if (order.size() < waitAt) return;
        slotDone.wait(lock, [this] { return order.front()->done; });
      }
      std::shared_ptr<Slot> slot = std::move(order.front());
      order.pop_front();
      lock.unlock();
      if (slot->error) std::rethrow_exception(slot->error);
      writeResult(*slot->result);
      lock.lock();
    }
  }

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      jobReady.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;
      std::shared_ptr<Slot> slot = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      std::optional<Encoded> result;
      std::exception_ptr error;
      try {
        result.emplace(slot->job());
      } catch (...) {
        error = std::current_exception();
      }
      slot->job = nullptr;  // let go of the pictures it captured
      lock.lock();
      slot->result = std::move(result);
      slot->error = error;
      slot->done = true;
      slotDone.notify_all();
    }
  }

  Write writeResult;
  std::size_t limit;
  std::mutex mutex;
  std::condition_variable jobReady;
  std::condition_variable slotDone;
  std::deque<std::shared_ptr<Slot>> order;  // every job not yet written, oldest first
  std::deque<std::shared_ptr<Slot>> queue;  // jobs no worker has taken yet
  bool stopping = false;
  std::vector<std::thread> workers;  // last: they start once the rest exists
};
