/*
 * Checks the fixed thread pool and the typed async task pool. ThreadPool starts workers lazily, at
 * most its count, runs tasks in push order and, when destroyed, waits for every queued task. A
 * thread-start hook, startWhileThreadsLeft, fakes a process that cannot get more threads, to show
 * that a task with no possible worker is refused. AsyncTaskPool runs each task type on its own
 * queue and hands callbacks to the shared Scheduler, which calls them only in update; the fixture
 * installs a fresh scheduler per test and waits on a queue by enqueueing a marker task. Gate gives
 * tests an untimed one-shot signal for pinning workers in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/AsyncTaskPool.h"
#include "base/Scheduler.h"
#include "base/ThreadPool.h"

namespace {

using keel::AsyncTaskPool;
using keel::Scheduler;
using keel::ThreadPool;

// A one-shot signal a test can wait on without a time limit.
class Gate {
public:
    void open() {
        // The flag is set under the lock so a waiter cannot check it and then miss the notify.
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _condition.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate makes a wait that starts after open return at once and absorbs spurious
        // wakeups.
        _condition.wait(lock, [this] { return _open; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _open = false;
};

// ---- ThreadPool ----

TEST(ThreadPoolTest, NewFixedThreadPoolNeedsAtLeastOneThread) {
    // Zero and negative counts give no pool at all.
    EXPECT_EQ(ThreadPool::newFixedThreadPool(0), nullptr);
    EXPECT_EQ(ThreadPool::newFixedThreadPool(-3), nullptr);
    auto pool = ThreadPool::newFixedThreadPool(2);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getThreadCount(), 2);
}

// Workers start with the tasks: none for a pool nobody uses, one more for
// each task no waiting worker can take, never more than the count.
TEST(ThreadPoolTest, WorkersStartWithTheTasksUpToTheCount) {
    auto pool = ThreadPool::newFixedThreadPool(3);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getStartedThreadCount(), 0);
    Gate release;
    std::atomic<int> done{0};
    // The first three pushes each find every started worker blocked on the gate, so each starts
    // one more; the fourth and fifth hit the cap of 3.
    const int startedAfterPush[] = {1, 2, 3, 3, 3};
    for (int expected : startedAfterPush) {
        pool->pushTask([&](int) {
            release.wait();
            ++done;
        });
        EXPECT_EQ(pool->getStartedThreadCount(), expected);
    }
    release.open();
    // Reset waits for all five tasks, so done is settled before it is read.
    pool.reset();
    EXPECT_EQ(done.load(), 5);
}

// Threads to be had by the pool below, as in a process near its limit.
std::atomic<int> threadsLeft{0};

bool startWhileThreadsLeft(std::thread* thread, std::function<void()> run) {
    // fetch_sub returns the old value: with threadsLeft at 1 the first call sees 1 and starts,
    // later calls see 0 or less and refuse; the counter may go negative, hence the test for at
    // most 0.
    if (threadsLeft.fetch_sub(1) <= 0) {
        return false;
    }
    return ThreadPool::startSystemThread(thread, std::move(run));
}

// A task no worker will ever take is refused instead of waiting for good;
// once one worker runs, every task waits for it, however few more start.
TEST(ThreadPoolTest, APushNoWorkerCanTakeIsRefusedAndTheWorkersThereAreTakeTheRest) {
    threadsLeft = 0;
    auto pool = ThreadPool::newFixedThreadPool(3, startWhileThreadsLeft);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> ran{0};
    // Refused tasks never run, so any hundreds in ran would show one leaked through.
    EXPECT_FALSE(pool->pushTask([&](int) { ran += 100; }));
    EXPECT_FALSE(pool->pushTask([&](int) { ran += 100; }));
    EXPECT_EQ(pool->getStartedThreadCount(), 0);

    threadsLeft = 1;
    Gate release;
    EXPECT_TRUE(pool->pushTask([&](int) {
        release.wait();
        ++ran;
    }));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(pool->pushTask([&](int worker) {
            // Only one worker could start, so it carries index 0 and takes every task.
            EXPECT_EQ(worker, 0);
            ++ran;
        }));
    }
    EXPECT_EQ(pool->getStartedThreadCount(), 1);
    release.open();
    pool.reset(); // runs every task queued first
    EXPECT_EQ(ran.load(), 5);
}

// Every task blocks until released; releasing them one at a time frees one
// worker per step, so each step must start exactly the next task in push order.
TEST(ThreadPoolTest, TasksStartInPushOrderAtMostThreadCountAtOnce) {
    constexpr int kThreads = 3;
    constexpr int kTasks = 10;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> started;
    std::vector<int> workerOfTask(kTasks, -1);
    std::set<int> busyWorkers;
    int released = 0;
    int running = 0;
    int maxRunning = 0;
    bool workerSharedByTwoTasks = false;

    auto pool = ThreadPool::newFixedThreadPool(kThreads);
    ASSERT_NE(pool, nullptr);
    for (int task = 0; task < kTasks; ++task) {
        pool->pushTask([&, task](int worker) {
            std::unique_lock<std::mutex> lock(mutex);
            started.push_back(task);
            workerOfTask[task] = worker;
            workerSharedByTwoTasks |= !busyWorkers.insert(worker).second;
            maxRunning = std::max(maxRunning, ++running);
            changed.notify_all();
            // Each task holds its worker until the main thread has released at least task + 1
            // tasks, so tasks can only finish in index order.
            changed.wait(lock, [&] { return released > task; });
            busyWorkers.erase(worker);
            --running;
        });
    }

    {
        std::unique_lock<std::mutex> lock(mutex);
        // Step 0 waits for the first 3 tasks, then releases task 0; its worker must start task 3,
        // making 4 started, and so on until step 7 sees all 10.
        for (int step = 0; step <= kTasks - kThreads; ++step) {
            const size_t expected = static_cast<size_t>(kThreads + step);
            changed.wait(lock, [&] { return started.size() >= expected; });
            EXPECT_EQ(started.size(), expected);
            EXPECT_EQ(running, kThreads);
            ++released;
            changed.notify_all();
        }
        // Lets the last three tasks finish so reset can join.
        released = kTasks;
        changed.notify_all();
    }
    pool.reset();

    std::vector<int> firstWave(started.begin(), started.begin() + kThreads);
    // The first three start at once, in any order, so only their set is checked; from then on each
    // start must follow its release exactly.
    std::sort(firstWave.begin(), firstWave.end());
    EXPECT_EQ(firstWave, (std::vector<int>{0, 1, 2}));
    for (int i = kThreads; i < kTasks; ++i) {
        EXPECT_EQ(started[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(maxRunning, kThreads);
    EXPECT_FALSE(workerSharedByTwoTasks);
    for (int worker : workerOfTask) {
        EXPECT_TRUE(worker >= 0 && worker < kThreads) << worker;
    }
}

TEST(ThreadPoolTest, ConcurrencyBoundHoldsUnderLoad) {
    constexpr int kThreads = 4;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> done{0};
    auto pool = ThreadPool::newFixedThreadPool(kThreads);
    ASSERT_NE(pool, nullptr);
    for (int i = 0; i < 400; ++i) {
        pool->pushTask([&](int) {
            const int now = ++running;
            int seen = maxRunning.load();
            // Raises maxRunning to now unless another task already stored a higher value; a failed
            // exchange reloads seen and retries.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::yield();
            --running;
            ++done;
        });
    }
    pool.reset();
    EXPECT_EQ(done.load(), 400);
    EXPECT_LE(maxRunning.load(), kThreads);
}

TEST(ThreadPoolTest, SingleWorkerRunsTasksFromManyPushersInEachPushersOrder) {
    constexpr int kPushers = 4;
    constexpr int kPerPusher = 500;
    // Reading it needs no lock: pool.reset joins the worker first.
    std::vector<std::pair<int, int>> ran; // only the one worker writes
    auto pool = ThreadPool::newFixedThreadPool(1);
    ASSERT_NE(pool, nullptr);

    std::vector<std::thread> pushers;
    for (int pusher = 0; pusher < kPushers; ++pusher) {
        pushers.emplace_back([&pool, &ran, pusher] {
            for (int seq = 0; seq < kPerPusher; ++seq) {
                pool->pushTask([&ran, pusher, seq](int worker) {
                    EXPECT_EQ(worker, 0);
                    ran.emplace_back(pusher, seq);
                });
            }
        });
    }
    for (std::thread& pusher : pushers) {
        pusher.join();
    }
    pool.reset();

    ASSERT_EQ(ran.size(), static_cast<size_t>(kPushers * kPerPusher));
    std::vector<int> nextSeq(kPushers, 0);
    for (const auto& [pusher, seq] : ran) {
        // Tasks from different pushers may interleave, but each pusher's sequence must come out 0,
        // 1, 2 in turn.
        ASSERT_EQ(seq, nextSeq[pusher]);
        ++nextSeq[pusher];
    }
}

TEST(ThreadPoolTest, DestructionRunsEveryQueuedTaskFirst) {
    constexpr int kQueued = 200;
    std::atomic<int> done{0};
    Gate firstMayFinish;
    Gate firstStarted;
    auto pool = ThreadPool::newFixedThreadPool(2);
    ASSERT_NE(pool, nullptr);
    pool->pushTask([&](int) {
        firstStarted.open();
        firstMayFinish.wait();
        ++done;
    });
    for (int i = 0; i < kQueued; ++i) {
        pool->pushTask([&](int) { ++done; });
    }
    firstStarted.wait();

    // Destruction starts while the first task is still blocked, so it must wait for that task and
    // then run all 200 queued ones.
    std::thread destroyer([&pool] { pool.reset(); });
    firstMayFinish.open();
    destroyer.join();
    EXPECT_EQ(done.load(), kQueued + 1);
}

// ---- AsyncTaskPool ----

class AsyncTaskPoolTest : public testing::Test {
protected:
    void SetUp() override {
        // A fresh scheduler per test keeps callbacks left over from one test out of the next.
        scheduler = std::make_shared<Scheduler>();
        Scheduler::setShared(scheduler);
        // getInstance gives one pool shared by every test, so tests only wait on its queues and
        // never destroy it.
        pool = AsyncTaskPool::getInstance();
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override { Scheduler::setShared(nullptr); }

    // Returns once every task queued before it on `type` has run and handed
    // its callback to the scheduler.
    void waitForQueue(AsyncTaskPool::TaskType type) {
        auto reached = std::make_shared<std::promise<void>>();
        std::future<void> future = reached->get_future();
        // The arguments run callback, parameter, task: the empty callback is ignored, and the task
        // fulfils the promise once the queue reaches it, since a queue runs its tasks in turn.
        pool->enqueue(type, [](void*) {}, nullptr, [reached] { reached->set_value(); });
        future.wait();
    }

    std::shared_ptr<Scheduler> scheduler;
    AsyncTaskPool* pool = nullptr;
};

TEST_F(AsyncTaskPoolTest, OneTypeRunsTasksInTurnAndCallbacksFollowOnMainThread) {
    std::mutex mutex;
    std::vector<std::string> events;
    auto record = [&](const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    };
    std::atomic<bool> finished[2] = {{false}, {false}};
    std::vector<std::pair<int, bool>> callbacks; // (param, its task had finished)
    const std::thread::id mainThread = std::this_thread::get_id();
    int params[2] = {0, 1};

    for (int i = 0; i < 2; ++i) {
        pool->enqueue(
            AsyncTaskPool::TaskType::OTHER,
            [&, mainThread](void* param) {
                const int index = *static_cast<int*>(param);
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                callbacks.emplace_back(index, finished[index].load());
            },
            &params[i],
            [&, i] {
                EXPECT_NE(std::this_thread::get_id(), mainThread);
                record("start" + std::to_string(i));
                std::this_thread::yield();
                record("end" + std::to_string(i));
                finished[i] = true;
            });
    }
    waitForQueue(AsyncTaskPool::TaskType::OTHER);
    // On one type, task 1 starts only after task 0 has ended.
    EXPECT_EQ(events, (std::vector<std::string>{"start0", "end0", "start1", "end1"}));
    EXPECT_TRUE(callbacks.empty()) << "callbacks run only inside a scheduler update";

    scheduler->update(0);
    EXPECT_EQ(callbacks, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}}));
}

TEST_F(AsyncTaskPoolTest, TypesRunInParallel) {
    // The IO task can only finish once the NETWORK task has run; one shared
    // worker would never get there.
    Gate networkRan;
    std::atomic<bool> ioDone{false};
    pool->enqueue(AsyncTaskPool::TaskType::IO, [](void*) {}, nullptr, [&] {
        // With one shared worker this wait would never end, since the NETWORK task would queue
        // behind it.
        networkRan.wait();
        ioDone = true;
    });
    pool->enqueue(AsyncTaskPool::TaskType::NETWORK, [](void*) {}, nullptr, [&] { networkRan.open(); });
    waitForQueue(AsyncTaskPool::TaskType::IO);
    EXPECT_TRUE(ioDone.load());
}

TEST_F(AsyncTaskPoolTest, UnknownTypeQueuesNothing) {
    bool ran = false;
    // 3 and -1 fall outside the three known types, so nothing may be queued for them.
    pool->enqueue(static_cast<AsyncTaskPool::TaskType>(3), [&ran](void*) { ran = true; }, nullptr, [] {});
    pool->enqueue(static_cast<AsyncTaskPool::TaskType>(-1), [&ran](void*) { ran = true; }, nullptr, [] {});
    // Draining every real queue shows neither stray task reached any of them.
    for (auto type : {AsyncTaskPool::TaskType::IO, AsyncTaskPool::TaskType::NETWORK, AsyncTaskPool::TaskType::OTHER}) {
        waitForQueue(type);
    }
    scheduler->update(0);
    EXPECT_FALSE(ran);
}

TEST_F(AsyncTaskPoolTest, CallbackIsDroppedWithoutSharedScheduler) {
    // Without a shared scheduler when the task finishes, its callback is dropped; installing one
    // again later does not bring it back.
    Scheduler::setShared(nullptr);
    std::atomic<bool> taskRan{false};
    bool callbackRan = false;
    pool->enqueue(AsyncTaskPool::TaskType::IO, [&callbackRan](void*) { callbackRan = true; }, nullptr,
                  [&taskRan] { taskRan = true; });
    waitForQueue(AsyncTaskPool::TaskType::IO);
    Scheduler::setShared(scheduler);
    scheduler->update(0);
    EXPECT_TRUE(taskRan.load());
    EXPECT_FALSE(callbackRan);
}

// A queue with no worker, and no thread to start one on, refuses its tasks
// (they would never run, nor their callbacks); a later task starts the
// worker once a thread can be had, each queue its own.
TEST_F(AsyncTaskPoolTest, ATaskNoWorkerCanTakeIsRefusedUntilAThreadCanBeHad) {
    threadsLeft = 0;
    std::atomic<int> ran{0};
    int called = 0;
    {
        // This pool starts its worker threads through the hook, unlike the shared instance.
        AsyncTaskPool own(startWhileThreadsLeft);
        const AsyncTaskPool::TaskType types[] = {AsyncTaskPool::TaskType::IO, AsyncTaskPool::TaskType::NETWORK,
                                                 AsyncTaskPool::TaskType::OTHER};
        for (AsyncTaskPool::TaskType type : types) {
            EXPECT_FALSE(own.enqueue(type, [&](void*) { called += 100; }, nullptr, [&] { ran += 100; }));
        }
        scheduler->update(0);

        threadsLeft = 1;
        // The first OTHER task takes the one thread left; the second waits for that worker.
        EXPECT_TRUE(own.enqueue(AsyncTaskPool::TaskType::OTHER, [&](void*) { ++called; }, nullptr, [&] { ++ran; }));
        EXPECT_TRUE(own.enqueue(AsyncTaskPool::TaskType::OTHER, [&](void*) { ++called; }, nullptr, [&] { ++ran; }));
        // IO needs a worker of its own, and no thread is left for it.
        EXPECT_FALSE(own.enqueue(AsyncTaskPool::TaskType::IO, [&](void*) { called += 100; }, nullptr,
                                 [&] { ran += 100; }));
    } // finishes what was queued
    // The pool's destructor ran both accepted tasks; their callbacks wait in the scheduler until
    // update.
    EXPECT_EQ(ran.load(), 2);
    scheduler->update(0);
    EXPECT_EQ(called, 2);
}

TEST_F(AsyncTaskPoolTest, QueueStartsItsWorkerWithItsFirstTask) {
    // A bare queue starts with no worker; its first enqueue starts one.
    AsyncTaskPool::ThreadTasks tasks;
    EXPECT_FALSE(tasks.hasWorker());
    std::promise<void> ran;
    std::future<void> future = ran.get_future();
    tasks.enqueue([](void*) {}, nullptr, [&ran] { ran.set_value(); });
    EXPECT_TRUE(tasks.hasWorker());
    future.wait();
}

TEST_F(AsyncTaskPoolTest, StoppingQueueFinishesQueuedTasksBeforeItEnds) {
    std::atomic<int> done{0};
    std::vector<int> callbacks;
    // Declared outside the queue's block because the callbacks read these values only in update,
    // after the queue is gone.
    int params[50];
    {
        AsyncTaskPool::ThreadTasks tasks;
        for (int i = 0; i < 50; ++i) {
            params[i] = i;
            tasks.enqueue([&callbacks](void* param) { callbacks.push_back(*static_cast<int*>(param)); }, &params[i],
                          [&done] { ++done; });
        }
    }
    // Leaving the block stopped the queue only after all 50 tasks ran, and the callbacks then
    // arrive in enqueue order.
    EXPECT_EQ(done.load(), 50);
    scheduler->update(0);
    ASSERT_EQ(callbacks.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(callbacks[static_cast<size_t>(i)], i);
    }
}

} // namespace
