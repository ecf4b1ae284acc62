/*
 * Presents a JACK client as an output-only ASIO driver. init opens the client without starting a
 * server, registers its output ports and takes the server's buffer size. createBuffers then ties
 * each chosen channel to two float buffers of that size. start activates the client and connects
 * the ports to the physical playback ports. On each JACK period, process asks the host to fill the
 * current half, copies that half to the ports, then flips halves and advances the sample position.
 */
#include "platform/asio/JackAsioDriver.h"

#include "platform/asio/JackFunctions.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

// QueryInterface takes the caller's reference before Release drops the creating one. If the
// interface is refused, that Release frees the object.
HRESULT JackAsioDriver::Create(REFIID iid, void** object)
{
    JackAsioDriver* driver = new JackAsioDriver;
    const HRESULT result = driver->QueryInterface(iid, object);
    driver->Release();
    return result;
}

JackAsioDriver::~JackAsioDriver()
{
    close();
}

// Called by the destructor and by a failed init, and harmless when no client is open. m_running is
// cleared first, so a process call still under way stops calling the host.
void JackAsioDriver::close()
{
    if (m_client) {
        m_running = false;
        Jack::jack_deactivate(m_client);
        Jack::jack_client_close(m_client);
    }
    m_client = nullptr;
    m_outputs.clear();
    m_channels.clear();
}

// Only IUnknown and the driver's own class id are answered, both with the IASIO view of the
// object.
HRESULT JackAsioDriver::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, CLSID_Kb2JackAsio)) {
        AddRef();
        *object = static_cast<IASIO*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG JackAsioDriver::AddRef()
{
    return ++m_references;
}

ULONG JackAsioDriver::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// A second init while a client is open succeeds without reopening it. Each failure leaves the text
// that getErrorMessage returns.
ASIOBool JackAsioDriver::init(void*)
{
    if (m_client)
        return 1;
    if (!Jack::library().load()) {
        m_error = "JACK is not installed";
        return 0;
    }
    jack_status_t status;
    m_client = Jack::jack_client_open("SNDX ASIO", JackNoStartServer, &status);
    if (!m_client) {
        m_error = "No JACK server running";
        return 0;
    }
    Jack::jack_set_process_callback(m_client, &JackAsioDriver::process, this);
    Jack::jack_set_sample_rate_callback(m_client, &JackAsioDriver::rateChanged, this);
    // KB2_ASIO_JACK_OUTPUTS is read as a decimal count. If it is unset, zero, negative or not a
    // number, the physical playback ports are counted instead, and there are never fewer than 2.
    // For example "6" gives out_1..out_6, and one physical port gives 2.
    long outputs = 0;
    if (const char* setting = std::getenv("KB2_ASIO_JACK_OUTPUTS"))
        outputs = std::strtol(setting, nullptr, 10);
    if (outputs <= 0) {
        const char** physical = Jack::jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsPhysical | JackPortIsInput);
        for (const char** p = physical; p && *p; p++)
            outputs++;
        Jack::jack_free(physical);
    }
    if (outputs < 2)
        outputs = 2;
    for (long i = 0; i < outputs; i++) {
        const std::string name = "out_" + std::to_string(i + 1);
        jack_port_t* port = Jack::jack_port_register(m_client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        // A failed port closes the client and drops the ports already made, so init never leaves a
        // half-built client.
        if (!port) {
            m_error = "JACK port could not be made";
            close();
            return 0;
        }
        m_outputs.push_back(port);
    }
    // The server's buffer size is the only size offered, and createBuffers refuses any other.
    m_bufferSize = (long)Jack::jack_get_buffer_size(m_client);
    return 1;
}

void JackAsioDriver::getDriverName(char* name)
{
    if (name)
        strcpy(name, "JACK");
}

long JackAsioDriver::getDriverVersion()
{
    return 1;
}

void JackAsioDriver::getErrorMessage(char* message)
{
    // The copy is cut at 124 bytes, NUL included.
    if (message)
        snprintf(message, 124, "%s", m_error.c_str());
}

ASIOError JackAsioDriver::start()
{
    if (!m_client || m_channels.empty())
        return ASE_NotPresent;
    // Each start plays from half 0. m_running is set before activation so the very first period
    // already calls the host.
    m_half = 0;
    m_running = true;
    if (Jack::jack_activate(m_client) != 0) {
        m_running = false;
        return ASE_HWMalfunction;
    }
    // Each channel to the physical playback port of its number, if any.
    const char** physical = Jack::jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    // Output i goes to the i-th physical playback port. Extra outputs or ports stay unconnected,
    // and connect failures are not reported.
    for (size_t i = 0; physical && i < m_outputs.size() && physical[i]; i++)
        Jack::jack_connect(m_client, Jack::jack_port_name(m_outputs[i]), physical[i]);
    Jack::jack_free(physical);
    return ASE_OK;
}

ASIOError JackAsioDriver::stop()
{
    if (!m_client)
        return ASE_NotPresent;
    m_running = false;
    Jack::jack_deactivate(m_client);
    return ASE_OK;
}

ASIOError JackAsioDriver::getChannels(long* inputs, long* outputs)
{
    if (!m_client)
        return ASE_NotPresent;
    if (inputs)
        *inputs = 0;
    if (outputs)
        *outputs = (long)m_outputs.size();
    return ASE_OK;
}

ASIOError JackAsioDriver::getLatencies(long* input, long* output)
{
    if (!m_client)
        return ASE_NotPresent;
    if (input)
        *input = m_bufferSize;
    // Output latency counts both halves of the double buffer.
    if (output)
        *output = m_bufferSize * 2;
    return ASE_OK;
}

ASIOError JackAsioDriver::getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity)
{
    if (!m_client)
        return ASE_NotPresent;
    if (minimum)
        *minimum = m_bufferSize;
    if (maximum)
        *maximum = m_bufferSize;
    if (preferred)
        *preferred = m_bufferSize;
    // Minimum equals maximum, so no other size exists and the granularity is 0.
    if (granularity)
        *granularity = 0;
    return ASE_OK;
}

ASIOError JackAsioDriver::canSampleRate(ASIOSampleRate rate)
{
    if (!m_client)
        return ASE_NotPresent;
    // Exact comparison: 44100 is accepted only while the server runs at 44100.
    return rate == (double)Jack::jack_get_sample_rate(m_client) ? ASE_OK : ASE_NoClock;
}

ASIOError JackAsioDriver::getSampleRate(ASIOSampleRate* rate)
{
    if (!m_client || !rate)
        return ASE_NotPresent;
    *rate = (double)Jack::jack_get_sample_rate(m_client);
    return ASE_OK;
}

ASIOError JackAsioDriver::setSampleRate(ASIOSampleRate rate)
{
    // The server's rate is the only one.
    return canSampleRate(rate);
}

ASIOError JackAsioDriver::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time)
{
    if (!m_client)
        return ASE_NotPresent;
    // The 64-bit frame count is split into ASIO's two 32-bit words: 2^32+5 frames gives hi 1, lo
    // 5. The time is steady-clock nanoseconds, not wall time.
    const unsigned long long frames = m_position;
    if (position) {
        position->hi = (unsigned long)(frames >> 32);
        position->lo = (unsigned long)(frames & 0xFFFFFFFFu);
    }
    if (time) {
        const unsigned long long ns = (unsigned long long)std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count();
        time->hi = (unsigned long)(ns >> 32);
        time->lo = (unsigned long)(ns & 0xFFFFFFFFu);
    }
    return ASE_OK;
}

ASIOError JackAsioDriver::getChannelInfo(ASIOChannelInfo* info)
{
    if (!m_client)
        return ASE_NotPresent;
    // There are never inputs. A channel is active while a buffer from createBuffers plays through
    // its port.
    if (!info || info->isInput || info->channel < 0 || info->channel >= (long)m_outputs.size())
        return ASE_InvalidParameter;
    info->isActive = 0;
    for (const Channel& c : m_channels)
        if (c.port == m_outputs[(size_t)info->channel])
            info->isActive = 1;
    info->channelGroup = 0;
    info->type = ASIOSTFloat32LSB;
    // Channel numbers start at 0 but names start at 1, so channel 0 is "JACK out 1".
    snprintf(info->name, sizeof(info->name), "JACK out %ld", info->channel + 1);
    return ASE_OK;
}

ASIOError JackAsioDriver::createBuffers(ASIOBufferInfo* infos, long count, long size, ASIOCallbacks* callbacks)
{
    if (!m_client)
        return ASE_NotPresent;
    // Buffers cannot be remade while running, and their size must equal the server's buffer size.
    if (!infos || count <= 0 || size != m_bufferSize || !callbacks || m_running)
        return ASE_InvalidParameter;
    std::vector<Channel> channels;
    // Every request is checked before anything changes, so one bad entry leaves the earlier
    // buffers in place.
    for (long i = 0; i < count; i++) {
        if (infos[i].isInput || infos[i].channelNum < 0 || infos[i].channelNum >= (long)m_outputs.size())
            return ASE_InvalidParameter;
    }
    channels.resize((size_t)count);
    for (long i = 0; i < count; i++) {
        channels[(size_t)i].port = m_outputs[(size_t)infos[i].channelNum];
        for (int h = 0; h < 2; h++)
            channels[(size_t)i].halves[h].assign((size_t)size, 0.0f);
    }
    // The new channels replace the old ones only once fully built. The host's buffer pointers stay
    // valid until the next createBuffers or disposeBuffers.
    m_channels.swap(channels);
    for (long i = 0; i < count; i++) {
        infos[i].buffers[0] = m_channels[(size_t)i].halves[0].data();
        infos[i].buffers[1] = m_channels[(size_t)i].halves[1].data();
    }
    m_callbacks = callbacks;
    return ASE_OK;
}

// Playback is stopped first so process no longer reads the buffers being freed.
ASIOError JackAsioDriver::disposeBuffers()
{
    if (!m_client)
        return ASE_NotPresent;
    if (m_running)
        stop();
    m_channels.clear();
    m_callbacks = nullptr;
    return ASE_OK;
}

ASIOError JackAsioDriver::controlPanel()
{
    return ASE_NotPresent;
}

ASIOError JackAsioDriver::future(long, void*)
{
    return ASE_InvalidParameter;
}

ASIOError JackAsioDriver::outputReady()
{
    return ASE_OK;
}

// Runs on JACK's thread once per period. It does nothing until start has run and buffers exist.
int JackAsioDriver::process(jack_nframes_t frames, void* self)
{
    JackAsioDriver* driver = (JackAsioDriver*)self;
    if (!driver->m_running || !driver->m_callbacks)
        return 0;
    const long half = driver->m_half;
    ASIOCallbacks* callbacks = driver->m_callbacks;
    // bufferSwitchTimeInfo is preferred when the host supplies it. The position given is the one
    // before this period's frames are added.
    if (callbacks->bufferSwitchTimeInfo) {
        ASIOTime time;
        memset(&time, 0, sizeof(time));
        ASIOSamples position;
        ASIOTimeStamp stamp;
        driver->getSamplePosition(&position, &stamp);
        time.timeInfo.samplePosition = position;
        time.timeInfo.systemTime = stamp;
        time.timeInfo.sampleRate = (double)Jack::jack_get_sample_rate(driver->m_client);
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
        callbacks->bufferSwitchTimeInfo(&time, half, 1);
    } else if (callbacks->bufferSwitch) {
        callbacks->bufferSwitch(half, 1);
    }
    for (Channel& channel : driver->m_channels) {
        float* out = (float*)Jack::jack_port_get_buffer(channel.port, frames);
        // The halves hold m_bufferSize samples, and any longer period is padded with silence: 256
        // frames against 128-sample halves copies 128 and zeroes 128.
        const size_t n = std::min<size_t>(frames, channel.halves[half].size());
        memcpy(out, channel.halves[half].data(), n * sizeof(float));
        if (n < frames)
            memset(out + n, 0, (frames - n) * sizeof(float));
    }
    // The flip and the position step come after the host has been called, so the next period asks
    // for the other half.
    driver->m_half = 1 - half;
    driver->m_position += frames;
    return 0;
}

// The server's new rate goes to the host only once buffers, and so callbacks, exist.
int JackAsioDriver::rateChanged(jack_nframes_t rate, void* self)
{
    JackAsioDriver* driver = (JackAsioDriver*)self;
    if (driver->m_callbacks && driver->m_callbacks->sampleRateDidChange)
        driver->m_callbacks->sampleRateDidChange((double)rate);
    return 0;
}
