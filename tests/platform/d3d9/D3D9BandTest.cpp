// The device queues its triangles and draws them in bands of rows on
// several threads: the result must be exactly what drawing the same
// overlapping, blended triangles one call at a time, each finished before
// the next, gives. The number of drawing threads follows the CPUs the
// process may run on.
#include "D3D9Fixture.h"

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/d3d9/SoftThreadPool.h"

namespace {

class D3D9BandTest : public D3D9Fixture
{
protected:
    void SetUp() override
    {
        D3D9Fixture::SetUp();
        // A larger back buffer than the fixture's.
        releasePipeline();
        ASSERT_EQ(device->Release(), 0u);
        device = nullptr;
        ASSERT_EQ(createDevice(kSize, kSize), D3D_OK);
        setUpPipeline();
        setTargetSize(kSize, kSize);
    }

    static const int kSize = 192;
};

} // namespace

TEST_F(D3D9BandTest, ThreadedBatchMatchesOneTriangleAtATime)
{
    std::vector<uint32_t> texels(32 * 32);
    for (int i = 0; i < 32 * 32; ++i)
        texels[i] = (static_cast<uint32_t>((i * 37) & 0xFF) << 24) | (static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF);
    IDirect3DTexture9* texture = makeTexture(32, 32, texels);
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    setLinearClamp();
    setStageMode(1);
    setBlendMode(0);

    // Overlapping triangles over the whole target, with colours and texture
    // coordinates: together far above the size that brings in the threads,
    // each alone below it (bounding boxes under 6144 pixels).
    std::vector<Vertex> vertices;
    uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) % static_cast<uint32_t>(range));
    };
    const int triangles = 60;
    for (int i = 0; i < triangles; ++i) {
        const float cx = next(kSize), cy = next(kSize), r = 6 + next(40);
        const D3DCOLOR color = 0xFF000000u | static_cast<D3DCOLOR>(next(0xFFFFFF));
        vertices.push_back({cx - r, cy - r * 0.5f, 0, color, 0, 0});
        vertices.push_back({cx + r, cy - r * 0.3f, 0, 0xC0FFFFFFu, 1, 0.2f});
        vertices.push_back({cx + r * 0.2f, cy + r, 0, color, 0.4f, 1});
    }
    std::vector<WORD> indices(vertices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<WORD>(i);

    clear(0xFF204060u);
    drawTriangles(vertices, indices);
    const std::vector<uint32_t> together = readBack(nullptr, kSize, kSize);

    clear(0xFF204060u);
    writeVertices(vertices);
    writeIndices(indices);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (int i = 0; i < triangles; ++i)
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertices.size()),
                                               static_cast<UINT>(i * 3), 1),
                  D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<uint32_t> oneByOne = readBack(nullptr, kSize, kSize);

    // Each call drawn before the next starts: reading the target back
    // finishes the queue.
    clear(0xFF204060u);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (int i = 0; i < triangles; ++i) {
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertices.size()),
                                               static_cast<UINT>(i * 3), 1),
                  D3D_OK);
        readBack(nullptr, kSize, kSize);
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<uint32_t> finishedEach = readBack(nullptr, kSize, kSize);

    ASSERT_EQ(together.size(), oneByOne.size());
    ASSERT_EQ(together.size(), finishedEach.size());
    int differing = 0;
    for (size_t i = 0; i < together.size(); ++i)
        differing += (together[i] != finishedEach[i]) + (oneByOne[i] != finishedEach[i]);
    EXPECT_EQ(differing, 0);
    // The picture is not trivially empty.
    int background = 0;
    for (uint32_t p : together)
        background += p == 0xFF204060u;
    EXPECT_LT(background, kSize * kSize * 9 / 10);

    device->SetTexture(0, nullptr);
    texture->Release();
}

namespace {

// Runs `body` with the calling thread allowed only the first `cpus` CPUs of
// its current mask; false when the mask has fewer.
template <class Body>
bool withCpus(int cpus, Body body)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    if (sched_getaffinity(0, sizeof(original), &original) != 0 || CPU_COUNT(&original) < cpus)
        return false;
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &original)) {
            CPU_SET(cpu, &narrowed);
            ++taken;
        }
    }
    if (sched_setaffinity(0, sizeof(narrowed), &narrowed) != 0)
        return false;
    body();
    sched_setaffinity(0, sizeof(original), &original);
    return true;
}

} // namespace

TEST(D3D9DrawingThreads, CountFollowsTheCpuMask)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
    const int allowed = CPU_COUNT(&mask);
    EXPECT_EQ(SoftD3D::SoftThreadPool::threadsForAffinity(),
              std::min<int>(allowed, SoftD3D::SoftThreadPool::kMaxThreads));

    for (int cpus : {1, 2}) {
        int counted = 0;
        int pooled = 0;
        if (!withCpus(cpus, [&] {
                counted = SoftD3D::SoftThreadPool::threadsForAffinity();
                SoftD3D::SoftThreadPool pool(counted);
                pooled = pool.threads();
            })) {
            continue; // a machine with one CPU has no second one to allow
        }
        EXPECT_EQ(counted, cpus);
        EXPECT_EQ(pooled, cpus);
    }
}

TEST(D3D9DrawingThreads, HelpersAreMadeByTheFirstRunOfSeveralPiecesAndJoinAsTheyComeUp)
{
    {
        SoftD3D::SoftThreadPool pool(4);
        EXPECT_EQ(pool.threads(), 4);
        EXPECT_EQ(pool.startedHelpers(), 0) << "no thread before a run needs one";
        std::atomic<int> ran{0};
        std::function<void(int)> job = [&ran](int) { ran.fetch_add(1); };
        pool.run(job, 1);
        EXPECT_EQ(pool.startedHelpers(), 0) << "a run of one piece needs no helper";
        // Every piece once while the helpers are being made, and after.
        for (int round = 1; round <= 50; ++round) {
            pool.run(job, 16);
            EXPECT_EQ(ran.load(), 1 + 16 * round);
        }
        // All three come up in the end (a pool that never made them hangs
        // here until the test's time runs out).
        while (pool.startedHelpers() < 3)
            std::this_thread::yield();
        EXPECT_EQ(pool.startedHelpers(), 3);
    }
    // Ending right after the first run, while the helpers may be coming up.
    for (int i = 0; i < 20; ++i) {
        SoftD3D::SoftThreadPool pool(8);
        std::atomic<int> ran{0};
        std::function<void(int)> job = [&ran](int) { ran.fetch_add(1); };
        pool.run(job, 8);
        EXPECT_EQ(ran.load(), 8);
    }
}

TEST(D3D9DrawingThreads, EveryPieceRunsOnceInEveryRun)
{
    SoftD3D::SoftThreadPool pool(4);
    for (int count : {1, 3, 64, 1000}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        for (int round = 0; round < 20; ++round) {
            std::function<void(int)> job = [&runs](int k) { runs[static_cast<size_t>(k)].fetch_add(1); };
            pool.run(job, count);
        }
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(runs[static_cast<size_t>(k)].load(), 20) << "piece " << k << " of " << count;
    }
}
