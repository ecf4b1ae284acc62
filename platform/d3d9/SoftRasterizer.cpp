#include "platform/d3d9/SoftRasterizer.h"

#include "platform/d3d9/SoftThreadPool.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <utility>

namespace SoftD3D {

namespace {

const int64_t kSubPixels = 256;         // vertex positions snap to 1/256 pixel
const float kGuardBand = 262144.0f;     // beyond this, triangles are clipped first
const float kClipMargin = 64.0f;        // how far outside the target clipping happens
const double kColorScale = 65536.0;     // 16 fraction bits
const double kTexelScale = 4294967296.0; // 32 fraction bits
const double kTexelLimit = 1073741824.0; // texel coordinates kept below 2^30
const double kStepLimit = 1048576.0;     // and their steps per pixel below 2^20

int64_t ceilDiv(int64_t n, int64_t d)
{
    return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

int64_t floorDiv(int64_t n, int64_t d)
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

bool finite(const SoftRasterizer::Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

SoftRasterizer::Vertex lerpVertex(const SoftRasterizer::Vertex& a, const SoftRasterizer::Vertex& b, float t)
{
    SoftRasterizer::Vertex v;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.r = a.r + (b.r - a.r) * t;
    v.g = a.g + (b.g - a.g) * t;
    v.b = a.b + (b.b - a.b) * t;
    v.a = a.a + (b.a - a.a) * t;
    v.u = a.u + (b.u - a.u) * t;
    v.v = a.v + (b.v - a.v) * t;
    return v;
}

int64_t roundToInt(double value)
{
    return value >= 0 ? static_cast<int64_t>(value + 0.5) : -static_cast<int64_t>(0.5 - value);
}

int64_t toColorFixed(double value)
{
    return roundToInt(std::max(-kStepLimit, std::min(kStepLimit, value)) * kColorScale);
}

int64_t toTexelFixed(double value)
{
    return roundToInt(std::max(-kTexelLimit, std::min(kTexelLimit, value)) * kTexelScale);
}

int64_t toTexelStep(double value)
{
    return roundToInt(std::max(-kStepLimit, std::min(kStepLimit, value)) * kTexelScale);
}

// A pixel index from a coordinate, kept within [low, high].
int64_t toIndex(double value, int64_t low, int64_t high)
{
    if (!(value > static_cast<double>(low)))
        return low;
    if (!(value < static_cast<double>(high)))
        return high;
    return static_cast<int64_t>(value);
}

// A queue covering fewer pixels than this is drawn by the calling thread
// alone: handing it out would cost more than it saves.
const double kParallelArea = 6144.0;
// Bands are a multiple of this many rows, and there are about this many
// bands per drawing thread, so that a thread held up by the system leaves
// little undone.
const int kBandRowMultiple = 4;
const int kBandsPerThread = 4;
// Drawing alone, bands of this many rows.
const int kAloneBandRows = 32;
// Frames that take longer than this to draw alone (the median of the last
// few), and more than kBusyShare of the time from one frame to the next,
// bring in the helpers for a trial: a program that waits for the next frame
// most of the time (a still scene paced at 60 Hz) is not made faster by
// them, only costlier. They stay only when the trial's
// frames took at most kShorterBy of the time the frames drawn alone took,
// by the clock (medians again, so that a frame the system held up decides
// nothing): on a machine whose other CPUs are busy the helpers shorten
// nothing and only add their own cost. A failed trial is tried again after
// kRetryAfter frames; with helpers, every kAloneEvery frames kSampleFrames
// are drawn alone again to measure (a 60 Hz frame lasts 16.7 ms).
const double kHelpersAbove = 0.003;
const double kBusyShare = 0.5;
const double kShorterBy = 0.75;
const unsigned kRetryAfter = 512;
const unsigned kAloneEvery = 512;
const unsigned kSampleFrames = 3;
// Drawing a band, the set-ups of the entry this many ahead are fetched early.
const size_t kPrefetchAhead = 2;

void prefetchLines(const void* start, size_t size)
{
    const char* p = static_cast<const char*>(start);
    for (size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(p + offset);
}

// Triangles are set up in groups of this many.
const size_t kSetupGroup = 64;

// The processor time the calling thread has used: what drawing alone costs,
// however busy the machine is.
double threadSeconds()
{
    timespec now;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The time by the clock: what the frame takes to draw with or without help.
double wallSeconds()
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

void SoftRasterizer::begin(const Target& target, const Settings& settings)
{
    target_ = target;
    settings_ = settings;
    blend_ = chooseBlend(settings.blend, target.hasAlpha);
    blendSpan_ = blendSpanFunction(blend_.kind);
    if (!batches_.empty() && !batches_.back().fill && batches_.back().first == batches_.back().end)
        batches_.pop_back(); // the previous batch drew nothing
    batches_.push_back(
        Batch{target_, settings_, blend_, blendSpan_, triangles_.size(), triangles_.size(), false, 0, 0, 0, 0, 0});
}

void SoftRasterizer::fill(const Target& target, int left, int top, int right, int bottom, uint32_t color)
{
    if (left >= right || top >= bottom)
        return;
    if (!batches_.empty() && !batches_.back().fill && batches_.back().first == batches_.back().end)
        batches_.pop_back();
    batches_.push_back(Batch{target, Settings{}, BlendParams{}, nullptr, triangles_.size(), triangles_.size(), true,
                             left, top, right, bottom, color});
    pending_ = true;
    pendingRows_ = std::max(pendingRows_, target.height);
    pendingArea_ += static_cast<double>(right - left) * static_cast<double>(bottom - top);
    // Triangles that follow go on in a batch of the last settings.
    if (target_.pixels)
        batches_.push_back(Batch{target_, settings_, blend_, blendSpan_, triangles_.size(), triangles_.size(), false,
                                 0, 0, 0, 0, 0});
}

const uint32_t* SoftRasterizer::pendingTarget() const
{
    if (!pending_)
        return nullptr;
    for (const Batch& batch : batches_) {
        if (batch.fill || batch.first != batch.end)
            return batch.target.pixels;
    }
    return nullptr;
}

bool SoftRasterizer::uses(const void* pixels) const
{
    if (!pending_ || !pixels)
        return false;
    for (const Batch& batch : batches_) {
        if (!batch.fill && batch.first == batch.end)
            continue;
        if (batch.target.pixels == pixels || (batch.settings.textured && batch.settings.texture.pixels == pixels))
            return true;
    }
    return false;
}

void SoftRasterizer::drawTriangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    if (!finite(a) || !finite(b) || !finite(c))
        return;
    for (const Vertex* v : {&a, &b, &c}) {
        if (std::fabs(v->x) > kGuardBand || std::fabs(v->y) > kGuardBand) {
            clipAndDraw(a, b, c);
            return;
        }
    }
    gather(a, b, c);
}

void SoftRasterizer::gather(const Vertex& a, const Vertex& b, const Vertex& c)
{
    if (batches_.empty())
        return;
    // The part of the bounding box inside the target tells how much work the
    // triangle is; its rows (widened by one for the rounding of the
    // snapped vertices) which bands it reaches.
    const float top = std::min(a.y, std::min(b.y, c.y));
    const float bottom = std::max(a.y, std::max(b.y, c.y));
    const int rowFirst = static_cast<int>(std::max(0.0f, std::floor(top) - 1.0f));
    const int rowLast = static_cast<int>(std::min(static_cast<float>(target_.height - 1), std::ceil(bottom) + 1.0f));
    if (rowFirst > rowLast)
        return;
    triangles_.push_back(Triangle{{a, b, c}, rowFirst, rowLast, static_cast<uint32_t>(batches_.size() - 1)});
    batches_.back().end = triangles_.size();
    pending_ = true;
    pendingRows_ = std::max(pendingRows_, target_.height);
    float left = std::max(0.0f, std::min(a.x, std::min(b.x, c.x)));
    float right = std::min(static_cast<float>(target_.width), std::max(a.x, std::max(b.x, c.x)));
    float clippedTop = std::max(0.0f, top);
    float clippedBottom = std::min(static_cast<float>(target_.height), bottom);
    if (right > left && clippedBottom > clippedTop)
        pendingArea_ += static_cast<double>(right - left) * static_cast<double>(clippedBottom - clippedTop);
}

void SoftRasterizer::flush()
{
    if (pending_)
        drawQueue(nullptr);
}

void SoftRasterizer::flush(const RowCopy& copy)
{
    if (pending_) {
        drawQueue(&copy);
        return;
    }
    std::copy_n(copy.from, static_cast<size_t>(copy.width) * static_cast<size_t>(copy.height), copy.to);
}

void SoftRasterizer::drawQueue(const RowCopy* copy)
{
    // Copied rows come from the queued target: the copy covers every band.
    const int rows = copy ? std::max(pendingRows_, copy->height) : pendingRows_;
    SoftThreadPool& pool = SoftThreadPool::shared();
    const bool helped = helping_ == Helping::Trial || helping_ == Helping::Helpers;
    const int threads = helped ? pool.threads() : 1;
    const double start = threadSeconds();
    const double startWall = wallSeconds();
    // Each triangle is set up once, whichever bands it reaches.
    setups_.resize(triangles_.size());
    if (threads == 1 || pendingArea_ < kParallelArea) {
        setUpAll(0, triangles_.size());
        // Band by band, so that the rows drawn stay in the cache while
        // every triangle and fill reaching them is drawn.
        const int bands = (rows + kAloneBandRows - 1) / kAloneBandRows;
        binBands(kAloneBandRows, bands);
        for (int band = 0; band < bands; ++band)
            drawBand(band, kAloneBandRows, scratch_, copy);
    } else {
        const size_t count = triangles_.size();
        const int groups = static_cast<int>((count + kSetupGroup - 1) / kSetupGroup);
        int bandRows = (rows + threads * kBandsPerThread - 1) / (threads * kBandsPerThread);
        bandRows = std::max(kBandRowMultiple, (bandRows + kBandRowMultiple - 1) / kBandRowMultiple * kBandRowMultiple);
        const int bands = (rows + bandRows - 1) / bandRows;
        // One run: the first pieces set the triangles up, one more sorts the
        // work into bands meanwhile, and the bands follow. Pieces are taken
        // in order, so a band's thread waits at most for the set-up pieces
        // other threads are still doing; the helpers are woken once.
        std::atomic<int> preparing{groups + 1};
        std::function<void(int)> job = [this, count, groups, bandRows, bands, copy, &preparing](int piece) {
            if (piece <= groups) {
                if (piece == groups) {
                    binBands(bandRows, bands);
                } else {
                    const size_t first = static_cast<size_t>(piece) * kSetupGroup;
                    setUpAll(first, std::min(count, first + kSetupGroup));
                }
                preparing.fetch_sub(1, std::memory_order_release);
                return;
            }
            while (preparing.load(std::memory_order_acquire) != 0)
                sched_yield();
            static thread_local Scratch scratch;
            drawBand(piece - groups - 1, bandRows, scratch, copy);
        };
        pool.run(job, groups + 1 + bands);
        frameThreads_ = threads;
    }
    frameSeconds_ += threadSeconds() - start;
    frameWall_ += wallSeconds() - startWall;
    triangles_.clear();
    batches_.clear();
    // The batch begun last goes on taking triangles.
    batches_.push_back(Batch{target_, settings_, blend_, blendSpan_, 0, 0, false, 0, 0, 0, 0, 0});
    pending_ = false;
    pendingArea_ = 0.0;
    pendingRows_ = 0;
}

void SoftRasterizer::setUpAll(size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i)
        setUp(batches_[triangles_[i].batch], triangles_[i], setups_[i]);
}

void SoftRasterizer::binBands(int bandRows, int bands)
{
    if (bins_.size() < static_cast<size_t>(bands))
        bins_.resize(static_cast<size_t>(bands));
    for (int band = 0; band < bands; ++band)
        bins_[static_cast<size_t>(band)].clear();
    auto add = [&](int rowFirst, int rowLast, uint32_t batch, uint32_t triangle) {
        const int last = std::min(bands - 1, rowLast / bandRows);
        for (int band = std::max(0, rowFirst / bandRows); band <= last; ++band)
            bins_[static_cast<size_t>(band)].push_back(BinEntry{batch, triangle});
    };
    for (size_t b = 0; b < batches_.size(); ++b) {
        const Batch& batch = batches_[b];
        if (batch.fill) {
            add(batch.top, batch.bottom - 1, static_cast<uint32_t>(b), kFillEntry);
            continue;
        }
        for (size_t i = batch.first; i < batch.end; ++i)
            add(triangles_[i].rowFirst, triangles_[i].rowLast, static_cast<uint32_t>(b), static_cast<uint32_t>(i));
    }
}

namespace {

double median(const double* values, unsigned count)
{
    double sorted[16];
    const unsigned n = std::min(count, 16u);
    std::copy(values, values + n, sorted);
    std::sort(sorted, sorted + n);
    return n == 0 ? 0.0 : (n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2);
}

} // namespace

void SoftRasterizer::endFrame()
{
    // Helpers only cost (waking them, caches that start cold) while one
    // thread keeps up with the display easily, or while the other CPUs are
    // busy with other work: they draw only after a trial showed that they
    // shorten the frame.
    ++frames_;
    ++phaseFrames_;
    const bool drew = frameSeconds_ > 0.0;
    const double now = wallSeconds();
    const double interval = lastEnd_ > 0.0 ? now - lastEnd_ : 0.0;
    lastEnd_ = now;
    switch (helping_) {
    case Helping::Alone:
    case Helping::Sample: {
        if (drew && frameThreads_ == 1) {
            aloneSeconds_[aloneCount_ % kMeasured] = frameSeconds_;
            aloneWall_[aloneCount_ % kMeasured] = frameWall_;
            aloneInterval_[aloneCount_ % kMeasured] = interval;
            ++aloneCount_;
        }
        if (helping_ == Helping::Sample && phaseFrames_ < kSampleFrames)
            break;
        const unsigned have = std::min<unsigned>(aloneCount_, kMeasured);
        const double seconds = median(aloneSeconds_, have);
        if (have >= (helping_ == Helping::Sample ? kSampleFrames : unsigned(kMeasured)) && seconds > kHelpersAbove &&
            seconds > kBusyShare * median(aloneInterval_, have) &&
            (helping_ == Helping::Sample || frames_ >= retryAt_)) {
            helping_ = Helping::Trial;
            trialCount_ = 0;
        } else {
            helping_ = Helping::Alone;
        }
        phaseFrames_ = 0;
        break;
    }
    case Helping::Trial:
        if (drew)
            trialWall_[trialCount_++ % kMeasured] = frameWall_;
        if (trialCount_ < kMeasured && phaseFrames_ < 4 * kMeasured)
            break;
        if (trialCount_ >= kMeasured &&
            median(trialWall_, kMeasured) <= kShorterBy * median(aloneWall_, std::min<unsigned>(aloneCount_, kMeasured))) {
            helping_ = Helping::Helpers;
        } else {
            helping_ = Helping::Alone;
            retryAt_ = frames_ + kRetryAfter;
        }
        phaseFrames_ = 0;
        break;
    case Helping::Helpers:
        if (phaseFrames_ >= kAloneEvery) {
            helping_ = Helping::Sample;
            aloneCount_ = 0;
            phaseFrames_ = 0;
        }
        break;
    }
    frameSeconds_ = 0.0;
    frameWall_ = 0.0;
    frameThreads_ = 1;
}

void SoftRasterizer::drawBand(int band, int bandRows, Scratch& scratch, const RowCopy* copy) const
{
    const int64_t rowLow = static_cast<int64_t>(band) * bandRows;
    const int64_t rowHigh = rowLow + bandRows - 1;
    const std::vector<BinEntry>& bin = bins_[static_cast<size_t>(band)];
    for (size_t k = 0; k < bin.size(); ++k) {
        const BinEntry& entry = bin[k];
        const Batch& batch = batches_[entry.batch];
        if (k + kPrefetchAhead < bin.size()) {
            // A band of many small triangles spends its time waiting for
            // their set-ups and batches to come from memory: ask for those
            // of a few entries ahead early.
            const BinEntry& ahead = bin[k + kPrefetchAhead];
            prefetchLines(&batches_[ahead.batch], sizeof(Batch));
            if (ahead.triangle != kFillEntry)
                prefetchLines(&setups_[ahead.triangle], sizeof(Setup));
        }
        if (entry.triangle == kFillEntry) {
            if (overwrittenNext(bin, k, rowLow, rowHigh))
                continue;
            const int64_t first = std::max<int64_t>(rowLow, batch.top);
            const int64_t last = std::min<int64_t>(rowHigh, batch.bottom - 1);
            for (int64_t row = first; row <= last; ++row) {
                uint32_t* line = batch.target.pixels + row * batch.target.pitch;
                std::fill(line + batch.left, line + batch.right, batch.color);
            }
            continue;
        }
        drawSetupRows(batch, setups_[entry.triangle], scratch, rowLow, rowHigh);
    }
    if (copy) {
        for (int64_t row = rowLow; row <= std::min<int64_t>(rowHigh, copy->height - 1); ++row)
            std::copy_n(copy->from + row * copy->width, copy->width, copy->to + row * copy->width);
    }
}

namespace {

// The pixel columns (or rows) whose centres lie strictly between two snapped
// coordinates: floor(low / kSubPixels) + 1 .. ceil(high / kSubPixels) - 1.
void strictlyBetween(int64_t low, int64_t high, int64_t& first, int64_t& last)
{
    first = floorDiv(low, kSubPixels) + 1;
    last = ceilDiv(high, kSubPixels) - 1;
}

} // namespace

bool SoftRasterizer::overwrittenNext(const std::vector<BinEntry>& bin, size_t at, int64_t rowLow,
                                     int64_t rowHigh) const
{
    const Batch& fill = batches_[bin[at].batch];
    const int64_t top = std::max<int64_t>(rowLow, fill.top);
    const int64_t bottom = std::min<int64_t>(rowHigh, fill.bottom - 1);
    if (top > bottom)
        return true;
    if (at + 1 >= bin.size())
        return false;
    const BinEntry& next = bin[at + 1];
    const Batch& batch = batches_[next.batch];
    if (batch.target.pixels != fill.target.pixels || batch.target.pitch != fill.target.pitch)
        return false;
    if (next.triangle == kFillEntry) {
        // A later fill over all of this one's pixels in the band.
        return batch.left <= fill.left && batch.right >= fill.right && batch.top <= top && batch.bottom > bottom;
    }
    // Two triangles of a batch that replaces pixels without reading them,
    // halves of an axis-aligned rectangle split along a diagonal: every
    // pixel centre strictly inside the rectangle is drawn by exactly one of
    // them (the shared edge belongs to one side only), whatever it holds.
    if (at + 2 >= bin.size() || bin[at + 2].triangle == kFillEntry || bin[at + 2].batch != next.batch ||
        batch.fill || batch.blend.kind != BlendReplace)
        return false;
    const Triangle* halves[2] = {&triangles_[next.triangle], &triangles_[bin[at + 2].triangle]};
    int64_t X[6], Y[6];
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 3; ++i) {
            X[h * 3 + i] = std::llround(halves[h]->v[i].x * kSubPixels);
            Y[h * 3 + i] = std::llround(halves[h]->v[i].y * kSubPixels);
        }
    }
    const int64_t minX = *std::min_element(X, X + 6), maxX = *std::max_element(X, X + 6);
    const int64_t minY = *std::min_element(Y, Y + 6), maxY = *std::max_element(Y, Y + 6);
    if (minX == maxX || minY == maxY)
        return false;
    // Each half's corners as bits 0-3 (corner 1 + 2 is the bottom right);
    // each must take three different corners, and the two left out must lie
    // opposite each other.
    unsigned missing[2];
    for (int h = 0; h < 2; ++h) {
        unsigned corners = 0;
        for (int i = h * 3; i < h * 3 + 3; ++i) {
            if ((X[i] != minX && X[i] != maxX) || (Y[i] != minY && Y[i] != maxY))
                return false;
            corners |= 1u << ((X[i] == maxX ? 1 : 0) | (Y[i] == maxY ? 2 : 0));
        }
        missing[h] = ~corners & 0xFu;
    }
    const unsigned both = missing[0] | missing[1];
    if (missing[0] == missing[1] || (both != 0x9u && both != 0x6u) || (missing[0] & (missing[0] - 1)) != 0 ||
        (missing[1] & (missing[1] - 1)) != 0)
        return false;
    int64_t left, right, rowFirst, rowLast;
    strictlyBetween(minX, maxX, left, right);
    strictlyBetween(minY, maxY, rowFirst, rowLast);
    return left <= fill.left && right >= fill.right - 1 && rowFirst <= top && rowLast >= bottom;
}

// Clips a very large triangle to a little more than the target, so that the
// fixed-point edge arithmetic cannot overflow, and draws the clipped polygon
// as a fan of triangles.
void SoftRasterizer::clipAndDraw(const Vertex& a, const Vertex& b, const Vertex& c)
{
    Vertex polygon[2][12];
    int count = 3;
    polygon[0][0] = a;
    polygon[0][1] = b;
    polygon[0][2] = c;
    const float right = static_cast<float>(std::max(target_.width, target_.wholeWidth));
    const float bounds[4] = {-kClipMargin, -kClipMargin, right + kClipMargin, target_.height + kClipMargin};
    int in = 0;
    for (int side = 0; side < 4 && count > 0; ++side) {
        // side 0: x >= left, 1: y >= top, 2: x <= right, 3: y <= bottom.
        auto distance = [&](const Vertex& v) {
            float coordinate = (side % 2 == 0) ? v.x : v.y;
            return side < 2 ? coordinate - bounds[side] : bounds[side] - coordinate;
        };
        int out = 0;
        for (int i = 0; i < count; ++i) {
            const Vertex& p = polygon[in][i];
            const Vertex& q = polygon[in][(i + 1) % count];
            float dp = distance(p);
            float dq = distance(q);
            if (dp >= 0)
                polygon[1 - in][out++] = p;
            if ((dp >= 0) != (dq >= 0))
                polygon[1 - in][out++] = lerpVertex(p, q, dp / (dp - dq));
        }
        count = out;
        in = 1 - in;
    }
    for (int i = 1; i + 1 < count; ++i)
        gather(polygon[in][0], polygon[in][i], polygon[in][i + 1]);
}

void SoftRasterizer::setUp(const Batch& batch, const Triangle& triangle, Setup& out)
{
    out.rowFirst = 0;
    out.rowLast = -1;
    const Target& target = batch.target;
    const Settings& settings = batch.settings;
    const Vertex* v0 = &triangle.v[0];
    const Vertex* v1 = &triangle.v[1];
    const Vertex* v2 = &triangle.v[2];
    int64_t X[3] = {std::llround(v0->x * kSubPixels), std::llround(v1->x * kSubPixels),
                    std::llround(v2->x * kSubPixels)};
    int64_t Y[3] = {std::llround(v0->y * kSubPixels), std::llround(v1->y * kSubPixels),
                    std::llround(v2->y * kSubPixels)};
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return;
    if (area < 0) {
        // No culling: either winding is drawn, with the edges taken the other way.
        std::swap(v1, v2);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        Edge& e = out.edges[i];
        e.dx = X[j] - X[i];
        e.dy = Y[j] - Y[i];
        e.xa = X[i];
        e.ya = Y[i];
        bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
        e.bias = topLeft ? 0 : 1;
        e.coefficient = -e.dy * kSubPixels;
    }

    int64_t minY = std::min(Y[0], std::min(Y[1], Y[2]));
    int64_t maxY = std::max(Y[0], std::max(Y[1], Y[2]));
    out.rowFirst = std::max<int64_t>(ceilDiv(minY, kSubPixels), target.firstRow);
    out.rowLast = std::min<int64_t>(floorDiv(maxY, kSubPixels), target.height - 1);
    if (out.rowFirst > out.rowLast)
        return;

    // Attribute planes over the snapped positions.
    const double x0 = static_cast<double>(X[0]) / kSubPixels, y0 = static_cast<double>(Y[0]) / kSubPixels;
    const double x1 = static_cast<double>(X[1]) / kSubPixels, y1 = static_cast<double>(Y[1]) / kSubPixels;
    const double x2 = static_cast<double>(X[2]) / kSubPixels, y2 = static_cast<double>(Y[2]) / kSubPixels;
    const double det = static_cast<double>(area) / static_cast<double>(kSubPixels * kSubPixels);
    auto plane = [&](double f0, double f1, double f2) {
        Plane p;
        p.dx = ((f1 - f0) * (y2 - y0) - (f2 - f0) * (y1 - y0)) / det;
        p.dy = ((f2 - f0) * (x1 - x0) - (f1 - f0) * (x2 - x0)) / det;
        p.origin = f0 - p.dx * x0 - p.dy * y0;
        return p;
    };
    out.pr = plane(v0->r, v1->r, v2->r);
    out.pg = plane(v0->g, v1->g, v2->g);
    out.pb = plane(v0->b, v1->b, v2->b);
    out.pa = plane(v0->a, v1->a, v2->a);

    // Modulating by opaque white changes nothing: take the texture alone.
    StageSource color = settings.color;
    StageSource alpha = settings.alpha;
    bool whiteColor = true, opaque = true;
    for (const Vertex* v : {v0, v1, v2}) {
        whiteColor = whiteColor && v->r == 255.0f && v->g == 255.0f && v->b == 255.0f;
        opaque = opaque && v->a == 255.0f;
    }
    if (color == SourceModulate && whiteColor)
        color = SourceTexture;
    if (alpha == SourceModulate && opaque)
        alpha = SourceTexture;
    out.combine = combineSpanFunction(color, alpha);
    const bool sampling = settings.textured && (color != SourceDiffuse || alpha != SourceDiffuse);
    out.sampling = sampling;

    Plane& pu = out.pu;
    Plane& pv = out.pv;
    pu = Plane{};
    pv = Plane{};
    out.sample = nullptr;
    out.sampleBlend = nullptr;
    if (sampling) {
        const TextureView& t = settings.texture;
        pu = plane(v0->u * t.width, v1->u * t.width, v2->u * t.width);
        pv = plane(v0->v * t.height, v1->v * t.height, v2->v * t.height);
        // More than one texel per pixel: minification.
        bool minifying = std::fabs(pu.dx * pv.dy - pu.dy * pv.dx) > 1.0;
        SampleFilter filter = minifying ? settings.minFilter : settings.magFilter;
        if (filter == FilterLinear) {
            pu.origin -= 0.5;
            pv.origin -= 0.5;
            // Texels mapped one to one onto pixel centres: linear filtering
            // picks single texels, as point sampling does much faster.
            const double e = 1e-6, f = 1e-3;
            if (std::fabs(pu.dx - 1.0) < e && std::fabs(pu.dy) < e && std::fabs(pv.dx) < e &&
                std::fabs(pv.dy - 1.0) < e && std::fabs(pu.origin - std::round(pu.origin)) < f &&
                std::fabs(pv.origin - std::round(pv.origin)) < f) {
                pu = Plane{1.0, 0.0, std::round(pu.origin) + 0.5};
                pv = Plane{0.0, 1.0, std::round(pv.origin) + 0.5};
                filter = FilterPoint;
            }
        }
        out.sample = sampleSpanFunction(filter, settings.addressU, settings.addressV);
        if (color == SourceTexture && alpha == SourceTexture)
            out.sampleBlend = sampleBlendSpanFunction(filter, settings.addressU, settings.addressV, batch.blend.kind);
    }
    // The texels are the source as they are when the stage passes them on.
    out.direct = sampling && color == SourceTexture && alpha == SourceTexture;
    // What stays the same along every run of the triangle: the steps, and a
    // diffuse colour that is the same at every corner.
    out.stepU = toTexelStep(pu.dx);
    out.stepV = toTexelStep(pv.dx);
    out.flatDiffuse = out.pr.dx == 0.0 && out.pr.dy == 0.0 && out.pg.dx == 0.0 && out.pg.dy == 0.0 &&
                      out.pb.dx == 0.0 && out.pb.dy == 0.0 && out.pa.dx == 0.0 && out.pa.dy == 0.0;
    out.flat.r = toColorFixed(out.pr.origin);
    out.flat.g = toColorFixed(out.pg.origin);
    out.flat.b = toColorFixed(out.pb.origin);
    out.flat.a = toColorFixed(out.pa.origin);
    out.flat.dr = toColorFixed(out.pr.dx);
    out.flat.dg = toColorFixed(out.pg.dx);
    out.flat.db = toColorFixed(out.pb.dx);
    out.flat.da = toColorFixed(out.pa.dx);
}

void SoftRasterizer::drawSetupRows(const Batch& batch, const Setup& setup, Scratch& scratch, int64_t rowLow,
                                   int64_t rowHigh) const
{
    const Target& target = batch.target;
    const Settings& settings = batch.settings;
    const int64_t rowFirst = std::max(setup.rowFirst, rowLow);
    const int64_t rowLast = std::min(setup.rowLast, rowHigh);
    if (rowFirst > rowLast)
        return;
    const Edge* const edges = setup.edges;
    const Plane& pr = setup.pr;
    const Plane& pg = setup.pg;
    const Plane& pb = setup.pb;
    const Plane& pa = setup.pa;
    const Plane& pu = setup.pu;
    const Plane& pv = setup.pv;
    const SampleSpanFunction sample = setup.sample;
    const SampleBlendSpanFunction sampleBlend = setup.sampleBlend;
    const CombineSpanFunction combine = setup.combine;
    const bool sampling = setup.sampling;
    const bool direct = setup.direct;
    // Texels that replace the target's pixels are sampled straight into the
    // row, with the target's alpha rule folded into the texture's.
    const bool straight = direct && batch.blend.kind == BlendReplace;
    TextureView straightView = settings.texture;
    straightView.alphaOr |= batch.blend.alphaOr;
    uint32_t* const texels = scratch.texels;
    uint32_t* const source = scratch.source;
    const int64_t stepU = setup.stepU, stepV = setup.stepV;
    const bool flatDiffuse = setup.flatDiffuse;
    const DiffuseRun& flat = setup.flat;
    // Each edge's bound on the row's pixels, walked from row to row without
    // dividing: a left edge's ceil(-E0 / coefficient), a right edge's
    // floor(E0 / -coefficient), each kept as quotient and remainder, where
    // E0 (the edge function at x = 0) grows by dx * kSubPixels per row.
    struct Walk
    {
        int kind;        // 1: bounds the left end, -1: the right end, 0: horizontal
        int64_t q, r, d; // the bound, its remainder (0 <= r < d), the divisor
        int64_t tq, tr;  // the row step split the same way: tq * d + tr
        int64_t constant, step; // horizontal edges: E0 and its step
    };
    Walk walks[3];
    for (int k = 0; k < 3; ++k) {
        const Edge& e = edges[k];
        Walk& w = walks[k];
        const int64_t constant = e.dx * (rowFirst * kSubPixels - e.ya) + e.dy * e.xa - e.bias;
        const int64_t step = e.dx * kSubPixels;
        w.constant = constant;
        w.step = step;
        if (e.coefficient > 0) {
            // -E0 falls by step each row.
            w.kind = 1;
            w.d = e.coefficient;
            w.q = ceilDiv(-constant, w.d);
            w.r = w.q * w.d + constant;
            w.tq = floorDiv(-step, w.d);
            w.tr = -step - w.tq * w.d;
        } else if (e.coefficient < 0) {
            w.kind = -1;
            w.d = -e.coefficient;
            w.q = floorDiv(constant, w.d);
            w.r = constant - w.q * w.d;
            w.tq = floorDiv(step, w.d);
            w.tr = step - w.tq * w.d;
        } else {
            w.kind = 0;
            w.q = w.r = w.d = w.tq = w.tr = 0;
        }
    }
    // Draws the run of n pixels from column px of row py into out.
    auto drawRun = [&](uint32_t* out, int n, double px, double py) {
        if (straight) {
            sample(out, n, straightView, toTexelFixed(pu.at(px, py)), stepU, toTexelFixed(pv.at(px, py)), stepV);
            return;
        }
        if (sampleBlend) {
            sampleBlend(out, n, settings.texture, toTexelFixed(pu.at(px, py)), stepU, toTexelFixed(pv.at(px, py)),
                        stepV, batch.blend);
            return;
        }
        if (sampling)
            sample(texels, n, settings.texture, toTexelFixed(pu.at(px, py)), stepU, toTexelFixed(pv.at(px, py)),
                   stepV);
        if (direct) {
            batch.blendSpan(out, texels, n, batch.blend);
            return;
        }
        DiffuseRun d = flat;
        if (!flatDiffuse) {
            d.r = toColorFixed(pr.at(px, py));
            d.g = toColorFixed(pg.at(px, py));
            d.b = toColorFixed(pb.at(px, py));
            d.a = toColorFixed(pa.at(px, py));
        }
        combine(source, texels, n, d);
        batch.blendSpan(out, source, n, batch.blend);
    };
    // The last column of the runs as drawing the whole target cuts them.
    const int64_t wholeLast = std::max(target.width, target.wholeWidth) - 1;
    auto drawRow = [&](int64_t row) {
        int64_t left = 0;
        int64_t right = wholeLast;
        for (Walk& w : walks) {
            if (w.kind > 0) {
                left = std::max(left, w.q);
                // ceil((q * d - r + tq * d + tr) / d)
                const int64_t rest = w.r - w.tr;
                const int64_t borrow = rest < 0 ? 1 : 0;
                w.q += w.tq + borrow;
                w.r = rest + borrow * w.d;
            } else if (w.kind < 0) {
                right = std::min(right, w.q);
                const int64_t rest = w.r + w.tr;
                const int64_t carry = rest >= w.d ? 1 : 0;
                w.q += w.tq + carry;
                w.r = rest - carry * w.d;
            } else {
                if (w.constant < 0)
                    right = -1;
                w.constant += w.step;
            }
        }
        if (left > right || left >= target.width)
            return;
        const double py = static_cast<double>(row);
        uint32_t* const line = target.pixels + row * target.pitch;
        // Runs start where they would without a first column.
        const int64_t skipped = target.firstColumn > left ? (target.firstColumn - left) / SpanChunk * SpanChunk : 0;
        for (int64_t x = left + skipped; x < target.width && x <= right; x += SpanChunk) {
            const int n = static_cast<int>(std::min<int64_t>(SpanChunk, right - x + 1));
            // A run reaching past the width is drawn whole onto a copy of
            // its pixels inside, which alone are copied back.
            const int inside = static_cast<int>(std::min<int64_t>(n, target.width - x));
            if (inside == n) {
                drawRun(line + x, n, static_cast<double>(x), py);
                continue;
            }
            std::copy_n(line + x, inside, scratch.cut);
            std::fill(scratch.cut + inside, scratch.cut + n, 0u);
            drawRun(scratch.cut, n, static_cast<double>(x), py);
            std::copy_n(scratch.cut, inside, line + x);
        }
    };
    for (int64_t row = rowFirst; row <= rowLast; ++row)
        drawRow(row);
}

void SoftRasterizer::drawLine(const Vertex& a, const Vertex& b)
{
    flush();
    if (!finite(a) || !finite(b))
        return;
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    if (dx == 0.0 && dy == 0.0)
        return;
    // Walk the major axis; a pixel is drawn when the line leaves its
    // diamond, so the pixel holding the end point never is.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double m0 = xMajor ? a.x : a.y;
    const double dm = xMajor ? dx : dy;
    const double n0 = xMajor ? a.y : a.x;
    const double dn = xMajor ? dy : dx;
    const int64_t extent = xMajor ? target_.width : target_.height;
    int64_t first, last, step;
    const int64_t other = xMajor ? target_.height : target_.width;
    if (dm > 0) {
        first = std::max<int64_t>(toIndex(std::floor(m0 - 0.5), -2, extent) + 1, 0);
        last = std::min<int64_t>(toIndex(std::ceil(m0 + dm - 0.5), -1, extent + 1) - 1, extent - 1);
        step = 1;
        if (first > last)
            return;
    } else {
        first = std::min<int64_t>(toIndex(std::ceil(m0 + 0.5), -1, extent + 1) - 1, extent - 1);
        last = std::max<int64_t>(toIndex(std::floor(m0 + dm + 0.5), -2, extent) + 1, 0);
        step = -1;
        if (first < last)
            return;
    }
    for (int64_t p = first;; p += step) {
        double t = (static_cast<double>(p) - m0) / dm;
        t = std::max(0.0, std::min(1.0, t));
        int64_t q = toIndex(std::floor(n0 + t * dn + 0.5), -1, other);
        int64_t px = xMajor ? p : q;
        int64_t py = xMajor ? q : p;
        if (px >= 0 && py >= 0 && px < target_.width && py < target_.height)
            drawPixel(static_cast<int>(px), static_cast<int>(py), lerpVertex(a, b, static_cast<float>(t)));
        if (p == last)
            break;
    }
}

void SoftRasterizer::drawPixel(int x, int y, const Vertex& v)
{
    const bool sampling = settings_.textured && (settings_.color != SourceDiffuse || settings_.alpha != SourceDiffuse);
    if (sampling) {
        const TextureView& t = settings_.texture;
        double u = static_cast<double>(v.u) * t.width;
        double w = static_cast<double>(v.v) * t.height;
        if (settings_.magFilter == FilterLinear) {
            u -= 0.5;
            w -= 0.5;
        }
        sampleSpanFunction(settings_.magFilter, settings_.addressU, settings_.addressV)(
            scratch_.texels, 1, t, toTexelFixed(u), 0, toTexelFixed(w), 0);
    }
    DiffuseRun d{toColorFixed(v.r), toColorFixed(v.g), toColorFixed(v.b), toColorFixed(v.a), 0, 0, 0, 0};
    combineSpanFunction(settings_.color, settings_.alpha)(scratch_.source, scratch_.texels, 1, d);
    blendSpan_(target_.pixels + static_cast<int64_t>(y) * target_.pitch + x, scratch_.source, 1, blend_);
}

} // namespace SoftD3D
