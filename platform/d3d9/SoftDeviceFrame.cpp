#include "platform/d3d9/SoftDeviceFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/SoftDeviceOpacity.h"

namespace SoftD3D {

namespace {

// Triangles reaching farther than this outside the target are cut to the
// target's size before they are drawn, so a frame holding one is drawn whole.
const float kFarOutside = 65536.0f;

bool sameBlend(const BlendStates& a, const BlendStates& b)
{
    return a.enabled == b.enabled && a.source == b.source && a.destination == b.destination &&
           a.operation == b.operation && a.separateAlpha == b.separateAlpha && a.sourceAlpha == b.sourceAlpha &&
           a.destinationAlpha == b.destinationAlpha && a.operationAlpha == b.operationAlpha;
}

bool sameSettings(const SoftRasterizer::Settings& a, const SoftRasterizer::Settings& b)
{
    if (!sameBlend(a.blend, b.blend) || a.color != b.color || a.alpha != b.alpha || a.textured != b.textured)
        return false;
    if (!a.textured)
        return true; // the texture is not read
    const TextureView& s = a.texture;
    const TextureView& t = b.texture;
    return s.pixels == t.pixels && s.width == t.width && s.height == t.height && s.pitch == t.pitch &&
           s.alphaOr == t.alphaOr && a.magFilter == b.magFilter && a.minFilter == b.minFilter &&
           a.addressU == b.addressU && a.addressV == b.addressV;
}

// Changes in more places than this are drawn as one rectangle.
const size_t kMostAreas = 32;
// How far ahead a call's like is looked for in the other list.
const size_t kLookAhead = 8;
// Two rectangles are drawn as one when that costs at most this many pixels more.
const int64_t kJoinSlack = 4096;

bool emptyRect(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

int64_t pixelCount(const RECT& r)
{
    return emptyRect(r) ? 0 : static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
}

void unite(RECT& into, const RECT& r)
{
    if (emptyRect(r))
        return;
    if (emptyRect(into)) {
        into = r;
        return;
    }
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}

} // namespace

void SoftDeviceFrame::clear(int width, int height)
{
    calls_.clear();
    vertices_.clear();
    width_ = width;
    height_ = height;
    complete_ = true;
    farOutside_ = false;
}

void SoftDeviceFrame::addFill(const RECT& rect, uint32_t color)
{
    if (rect.left <= 0 && rect.top <= 0 && rect.right >= width_ && rect.bottom >= height_) {
        // Nothing drawn before shows: the calls so far are left out.
        calls_.clear();
        vertices_.clear();
        farOutside_ = false;
    }
    Call call{};
    call.fill = true;
    call.color = color;
    call.first = call.end = vertices_.size();
    call.bounds = rect;
    calls_.push_back(call);
}

void SoftDeviceFrame::addTriangles(const SoftRasterizer::Settings& settings, uint64_t textureVersion)
{
    Call call{};
    call.fill = false;
    call.settings = settings;
    call.textureVersion = settings.textured ? textureVersion : 0;
    call.first = call.end = vertices_.size();
    call.bounds = RECT{0, 0, 0, 0};
    calls_.push_back(call);
}

void SoftDeviceFrame::addTriangle(const SoftRasterizer::Vertex& a, const SoftRasterizer::Vertex& b,
                                  const SoftRasterizer::Vertex& c)
{
    if (calls_.empty() || calls_.back().fill)
        return;
    Call& call = calls_.back();
    vertices_.push_back(a);
    vertices_.push_back(b);
    vertices_.push_back(c);
    call.end = vertices_.size();
    float left = a.x, right = a.x, top = a.y, bottom = a.y;
    for (const SoftRasterizer::Vertex* v : {&a, &b, &c}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y))
            return; // not drawn
        if (std::fabs(v->x) > kFarOutside || std::fabs(v->y) > kFarOutside) {
            farOutside_ = true;
            call.bounds = RECT{0, 0, width_, height_};
            return;
        }
        left = std::min(left, v->x);
        right = std::max(right, v->x);
        top = std::min(top, v->y);
        bottom = std::max(bottom, v->y);
    }
    // Pixel centres lie on whole coordinates, and vertices move by less than
    // a pixel when they are snapped: a pixel more on every side holds all
    // the triangle covers.
    RECT r{static_cast<LONG>(std::floor(left)) - 1, static_cast<LONG>(std::floor(top)) - 1,
           static_cast<LONG>(std::ceil(right)) + 2, static_cast<LONG>(std::ceil(bottom)) + 2};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, width_);
    r.bottom = std::min<LONG>(r.bottom, height_);
    unite(call.bounds, r);
}

bool SoftDeviceFrame::comparable() const
{
    if (!complete_ || farOutside_ || calls_.empty())
        return false;
    const Call& first = calls_.front();
    return first.fill && first.bounds.left == 0 && first.bounds.top == 0 && first.bounds.right == width_ &&
           first.bounds.bottom == height_;
}

bool SoftDeviceFrame::samples(const void* pixels) const
{
    for (const Call& call : calls_) {
        if (!call.fill && call.settings.textured && call.settings.texture.pixels == pixels)
            return true;
    }
    return false;
}

bool SoftDeviceFrame::sameCall(size_t index, const SoftDeviceFrame& other, size_t otherIndex) const
{
    const Call& a = calls_[index];
    const Call& b = other.calls_[otherIndex];
    if (a.fill != b.fill)
        return false;
    if (a.fill)
        return a.color == b.color && a.bounds.left == b.bounds.left && a.bounds.top == b.bounds.top &&
               a.bounds.right == b.bounds.right && a.bounds.bottom == b.bounds.bottom;
    if (a.textureVersion != b.textureVersion || a.end - a.first != b.end - b.first ||
        !sameSettings(a.settings, b.settings))
        return false;
    return a.end == a.first || std::memcmp(&vertices_[a.first], &other.vertices_[b.first],
                                           (a.end - a.first) * sizeof(SoftRasterizer::Vertex)) == 0;
}

namespace {

// A later call hiding less than this many pixels is not looked at.
const int64_t kLeastHidden = 256;
// A differing call's rectangle is cut into at most about this many parts
// around what later calls hide.
const size_t kMostParts = 16;

bool overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The parts of `r` outside `hole`, added to `out`. A cut that would leave
// a part thinner than kThinnest pixels is not made (`r` is added whole):
// such slivers are mostly the edge of what hides the rest, and drawing them
// costs a set-up per row for a few pixels each.
const LONG kThinnest = 4;

void cutOut(const RECT& r, const RECT& hole, std::vector<RECT>* out)
{
    if (!overlap(r, hole)) {
        out->push_back(r);
        return;
    }
    const LONG top = std::max(r.top, hole.top), bottom = std::min(r.bottom, hole.bottom);
    const RECT parts[4] = {{r.left, r.top, r.right, hole.top},
                           {r.left, hole.bottom, r.right, r.bottom},
                           {r.left, top, hole.left, bottom},
                           {hole.right, top, r.right, bottom}};
    for (const RECT& part : parts) {
        if (!emptyRect(part) && (part.right - part.left < kThinnest || part.bottom - part.top < kThinnest)) {
            out->push_back(r);
            return;
        }
    }
    for (const RECT& part : parts) {
        if (!emptyRect(part))
            out->push_back(part);
    }
}

} // namespace

bool SoftDeviceFrame::changedAreas(const SoftDeviceFrame& before, std::vector<RECT>* areas,
                                   SoftDeviceOpacity* opacity) const
{
    areas->clear();
    if (!comparable() || !before.comparable() || width_ != before.width_ || height_ != before.height_)
        return false;
    const size_t count = calls_.size(), countBefore = before.calls_.size();
    // The walk through both lists in order: the rectangles of calls that
    // differ, and (when what they hide is looked at) the calls alike in both.
    std::vector<Step>& steps = steps_;
    steps.clear();
    auto changed = [&](const RECT& r) {
        if (!emptyRect(r))
            steps.push_back(Step{r, kNoCall});
    };
    auto alike = [&](size_t i) {
        if (opacity)
            steps.push_back(Step{RECT{0, 0, 0, 0}, i});
    };
    if (count == countBefore) {
        for (size_t i = 0; i < count; ++i) {
            if (!sameCall(i, before, i)) {
                changed(calls_[i].bounds);
                changed(before.calls_[i].bounds);
            } else {
                alike(i);
            }
        }
    } else {
        // Calls were added or left out: the lists are paired off in order,
        // a call without its like a few calls ahead in the other list
        // counting as changed. Any pairing in order of alike calls will do:
        // a pixel that no call left unpaired reaches sees the paired calls,
        // in the same order, in both frames.
        size_t i = 0, j = 0;
        while (i < count && j < countBefore) {
            if (sameCall(i, before, j)) {
                alike(i);
                ++i;
                ++j;
                continue;
            }
            size_t added = 0, dropped = 0;
            for (size_t k = 1; k <= kLookAhead && !added && !dropped; ++k) {
                if (i + k < count && sameCall(i + k, before, j))
                    added = k;
                else if (j + k < countBefore && sameCall(i, before, j + k))
                    dropped = k;
            }
            if (!added && !dropped)
                added = dropped = 1; // one call in place of another
            for (; added > 0; --added)
                changed(calls_[i++].bounds);
            for (; dropped > 0; --dropped)
                changed(before.calls_[j++].bounds);
        }
        for (; i < count; ++i)
            changed(calls_[i].bounds);
        for (; j < countBefore; ++j)
            changed(before.calls_[j].bounds);
    }
    // A pixel that a later call alike in both frames sets whatever was drawn
    // before it comes out the same in both, unless a call after that one
    // differs there: what differing calls draw there is left out.
    std::vector<Step>& hiders = hiders_;
    hiders.clear();
    if (opacity) {
        RECT reached{0, 0, 0, 0};
        for (size_t k = 0; k < steps.size(); ++k) {
            if (steps[k].call == kNoCall) {
                unite(reached, steps[k].rect);
            } else if (!emptyRect(reached) && overlap(calls_[steps[k].call].bounds, reached)) {
                const RECT hidden = opacity->hiddenBy(*this, calls_[steps[k].call]);
                if (pixelCount(hidden) >= kLeastHidden)
                    hiders.push_back(Step{hidden, k});
            }
        }
    }
    std::vector<RECT>& parts = parts_;
    std::vector<RECT>& cut = cut_;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (steps[k].call != kNoCall)
            continue;
        parts.assign(1, steps[k].rect);
        for (const Step& hider : hiders) {
            if (hider.call < k || parts.size() > kMostParts)
                continue;
            cut.clear();
            for (const RECT& part : parts)
                cutOut(part, hider.rect, &cut);
            parts.swap(cut);
        }
        areas->insert(areas->end(), parts.begin(), parts.end());
    }
    if (areas->size() > kMostAreas) {
        RECT all{0, 0, 0, 0};
        for (const RECT& r : *areas)
            unite(all, r);
        areas->assign(1, all);
        return true;
    }
    // Rectangles are joined while that draws few pixels more than drawing
    // them apart would (a moving thing's place before and after, sprites
    // side by side).
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < areas->size() && !joined; ++i) {
            for (size_t j = i + 1; j < areas->size(); ++j) {
                RECT both = (*areas)[i];
                unite(both, (*areas)[j]);
                if (pixelCount(both) > pixelCount((*areas)[i]) + pixelCount((*areas)[j]) + kJoinSlack)
                    continue;
                (*areas)[i] = both;
                areas->erase(areas->begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
                break;
            }
        }
    }
    return true;
}

} // namespace SoftD3D
