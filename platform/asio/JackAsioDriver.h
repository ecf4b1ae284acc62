// The built-in ASIO driver over JACK: a JACK client whose output ports are
// the driver's output channels. JACK's process callback runs the host's
// buffer switch for the half it then copies to the ports.
#pragma once

#include "platform/asio/asio.h"

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

class JackAsioDriver final : public IASIO {
public:
    static HRESULT Create(REFIID iid, void** object);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    ASIOBool init(void* systemHandle) override;
    void getDriverName(char* name) override;
    long getDriverVersion() override;
    void getErrorMessage(char* message) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(long* inputs, long* outputs) override;
    ASIOError getLatencies(long* input, long* output) override;
    ASIOError getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate rate) override;
    ASIOError getSampleRate(ASIOSampleRate* rate) override;
    ASIOError setSampleRate(ASIOSampleRate rate) override;
    ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* infos, long count, long size, ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(long selector, void* option) override;
    ASIOError outputReady() override;

private:
    JackAsioDriver() = default;
    ~JackAsioDriver();
    static int process(jack_nframes_t frames, void* self);
    static int rateChanged(jack_nframes_t rate, void* self);
    void close();

    std::atomic<ULONG> m_references{1};
    jack_client_t* m_client = nullptr;
    std::string m_error = "No ASIO Driver Error";
    std::vector<jack_port_t*> m_outputs;
    long m_bufferSize = 0;
    ASIOCallbacks* m_callbacks = nullptr;
    // Per output channel with buffers: the port, and two halves of floats.
    struct Channel {
        jack_port_t* port;
        std::vector<float> halves[2];
    };
    std::vector<Channel> m_channels;
    std::atomic<bool> m_running{false};
    std::atomic<unsigned long long> m_position{0};
    long m_half = 0;
};
