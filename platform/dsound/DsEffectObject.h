// The COM side shared by every effect: reference counting, the interface
// query and the all-parameters calls, which check the documented ranges
// before the DSP takes a new set. A subclass gives the ranges, the DSP and
// its default parameters.
#pragma once

#include "platform/dsound/DsEffect.h"

#include <atomic>
#include <mutex>

template <class Parameters>
class DsEffectObject : public IDirectSoundFX<Parameters>, public DsEffect {
public:
    // m_changed starts true, so even without prepare the first process call configures at the
    // default rate of 44100.
    DsEffectObject(const IID& iid, const Parameters& defaults) : m_iid(iid), m_parameters(defaults) {}

    // The effect's own interface and IUnknown return the same pointer, and each adds a reference.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(iid, m_iid) || IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *object = static_cast<IDirectSoundFX<Parameters>*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        // The destructor is protected, so destruction happens only here, on the last reference.
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT SetAllParameters(const Parameters* parameters) override
    {
        // Validation runs before the lock is taken, and an invalid set leaves the current one
        // untouched.
        if (!parameters || !valid(*parameters))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> guard(m_lock);
        m_parameters = *parameters;
        // The DSP takes the new set at the start of its next process block, not here.
        m_changed = true;
        return S_OK;
    }
    HRESULT GetAllParameters(Parameters* parameters) override
    {
        if (!parameters)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        *parameters = m_parameters;
        return S_OK;
    }

    IUnknown* object() override { return static_cast<IDirectSoundFX<Parameters>*>(this); }
    void prepare(int rate) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A rate of zero or less falls back to 44100, and the stored set is configured with reset.
        m_rate = rate > 0 ? rate : 44100;
        configure(m_parameters, true);
        m_changed = false;
    }
    void process(float* stereo, int frames) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_changed) {
                // reset is false here, so delay lines and filters keep their history across
                // parameter changes.
                configure(m_parameters, false);
                m_changed = false;
            }
        }
        // The DSP runs outside the lock, so a parameter call from another thread waits only for
        // the flag check and configure.
        run(stereo, frames);
    }

protected:
    ~DsEffectObject() override = default;
    virtual bool valid(const Parameters& parameters) const = 0;
    // Takes a parameter set; `reset` also clears the effect's history.
    virtual void configure(const Parameters& parameters, bool reset) = 0;
    virtual void run(float* stereo, int frames) = 0;
    int rate() const { return m_rate; }

    // Both ends of the range are inclusive.
    static bool within(float value, float low, float high) { return value >= low && value <= high; }

private:
    const IID m_iid;
    std::atomic<ULONG> m_references{1};
    std::mutex m_lock;
    Parameters m_parameters;
    bool m_changed = true;
    int m_rate = 44100;
};
